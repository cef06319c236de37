// The sweep plan: frequencies, the actual generator and sample-clock frequencies through their
// truncated words, the choice of rate and block size, settle times and the predicted time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "response/sweep_plan.h"

namespace {

using namespace response;

TEST(SweepPlan, FrequenciesAreLogLinearOrPerDecadeWithBothEnds) {
    SweepSettings s;
    s.start = 10;
    s.stop = 10000;
    s.points = 31;
    auto f = SweepFrequencies(s);
    ASSERT_EQ(f.size(), 31u);
    // 31 log points over three decades: ten per decade, so 100 Hz and 1 kHz are points 10, 20.
    EXPECT_DOUBLE_EQ(f.front(), 10.0);
    EXPECT_NEAR(f[10], 100.0, 1e-9);
    EXPECT_NEAR(f[20], 1000.0, 1e-9);
    EXPECT_EQ(f.back(), 10000.0);
    s.linear = true;
    s.points = 4;
    f = SweepFrequencies(s);
    EXPECT_EQ(f, (std::vector<double>{10.0, 3340.0, 6670.0, 10000.0}));
    s.linear = false;
    s.perDecade = 2;
    s.stop = 500;  // 1.7 decades: 10, 31.6, 100, 316, then 500 as the last point
    f = SweepFrequencies(s);
    ASSERT_EQ(f.size(), 5u);
    EXPECT_NEAR(f[1], 10 * std::sqrt(10.0), 1e-9);
    EXPECT_EQ(f.back(), 500.0);
}

TEST(SweepPlan, UsesTheActualFrequenciesOfTheTruncatedWords) {
    // 1000 Hz: word trunc(2^32 · 1000 / 120e6) = 35791, which makes 35791 · 120e6 / 2^32 =
    // 999.98899 Hz. 20,000 samples/s: clock word trunc(2^32 · 640e3 / 120e6) = 22906492, which
    // makes 639,999.99 Hz, so 19,999.9997 samples/s.
    EXPECT_EQ(GeneratorWord(1000.0), 35791u);
    EXPECT_NEAR(ActualGeneratorHertz(1000.0), 999.98898804, 1e-7);
    EXPECT_NEAR(ActualSampleRate(20000), 22906492 * 120e6 / 4294967296.0 / 32, 1e-9);
    EXPECT_LT(ActualSampleRate(20000), 20000.0);
}

TEST(SweepPlan, ChoosesTheQuickestRateAndBlockThatKeepEnoughSamplesAndPeriods) {
    SweepSettings s;
    struct Case {
        double hertz;
        int samples, rate;
    };
    // With C = 8 periods: N·f/rate >= 8 and rate >= 4f. The time is the line (4.5 byte times
    // per sample) plus N / rate, so N is as small as the limits allow and the rate as high:
    // 1 kHz: N = 64, rate = floor(64·999.989/8) = 7999; 10 Hz (really 9.97446 Hz): the rate cannot go below 1,000,
    // so N >= 8·1000/9.97 = 802, N = 1024 at rate floor(1024·9.97446/8) = 1276; 100 kHz: 4 samples per
    // period need 400,000/s, N = 64 holds 16 periods; 150 kHz: only 2.5 samples per period fit
    // (rate 375,000 and above), N = 64 at the highest rate.
    const Case cases[] = {{1000.0, 64, 7999}, {10.0, 1024, 1276}, {100000.0, 64, 400000}, {150000.0, 64, 400000}};
    for (const Case& c : cases) {
        PointPlan p;
        std::string error;
        ASSERT_TRUE(PlanPoint(c.hertz, s, p, error)) << error;
        EXPECT_EQ(p.samples, c.samples) << c.hertz;
        EXPECT_EQ(p.rate, c.rate) << c.hertz;
        EXPECT_GE(p.periods, 8.0) << c.hertz;
        EXPECT_GE(p.samplesPerPeriod, c.hertz > 100000.0 ? 2.5 : 4.0) << c.hertz;
    }
    PointPlan p;
    std::string error;
    EXPECT_FALSE(PlanPoint(170000.0, s, p, error));
    EXPECT_NE(error.find("160 kHz"), std::string::npos) << error;
    EXPECT_FALSE(PlanPoint(0.01, s, p, error));
}

TEST(SweepPlan, SettleIsTheLargerOfTenMillisecondsAndFivePeriodsUnlessSet) {
    SweepSettings s;
    PointPlan p;
    std::string error;
    ASSERT_TRUE(PlanPoint(100.0, s, p, error));
    EXPECT_NEAR(p.settle, 5 / p.hertz, 1e-12);  // 50 ms
    ASSERT_TRUE(PlanPoint(5000.0, s, p, error));
    EXPECT_EQ(p.settle, 0.010);
    s.settle = 0.25;
    ASSERT_TRUE(PlanPoint(5000.0, s, p, error));
    EXPECT_EQ(p.settle, 0.25);
}

TEST(SweepPlan, PredictsTheTimeFromLineBytesSamplingSettlingAndCommands) {
    SweepSettings s;
    s.start = 1000;
    s.stop = 1000;
    s.points = 1;
    s.averages = 2;
    SweepPlan plan;
    std::string error;
    ASSERT_TRUE(PlanSweep(s, plan, error)) << error;
    ASSERT_EQ(plan.points.size(), 1u);
    const PointPlan& p = plan.points[0];
    // Byte time 11 / 115,200 s. Set-up: two 'D' commands of 5 bytes, each byte out and its
    // echo back: 20 byte times. Per point one 'F' of 7 bytes: 14. Per block: 'F' and 'c'
    // (16 bytes, 32), 'a' 's' (8, 16), the completion byte (1), 'a' 'm' (8, 16), N/2 requests
    // answered with 8 bytes each (4.5·N) and ESC (1): 66 + 4.5·64 = 354 byte times, plus the
    // sampling N / actual rate. Settle 10 ms.
    const double bt = 11.0 / 115200.0;
    const double block = 354 * bt + 64 / p.actualRate;
    EXPECT_NEAR(plan.lineSeconds, 20 * bt + 14 * bt + 0.010 + 2 * block, 1e-12);
    // Fixed costs: a port opening (10 ms) for the set-up and for the frequency, and per block
    // an opening and the drain (10 ms each); 90 µs for each exchange: 10 set-up and 7 frequency
    // command bytes, per block 32 command bytes and 32 read requests.
    const int exchanges = 10 + 7 + 2 * (32 + 32);
    EXPECT_NEAR(plan.seconds, plan.lineSeconds + 0.010 + 0.010 + 2 * 0.020 + exchanges * 90e-6, 1e-12);
}

TEST(SweepPlan, RefusesSettingsWithAReason) {
    struct Case {
        void (*change)(SweepSettings&);
        const char* reason;
    };
    const Case cases[] = {
        {[](SweepSettings& s) { s.start = 0; }, "start frequency"},
        {[](SweepSettings& s) { s.stop = 5; }, "stop frequency"},
        {[](SweepSettings& s) { s.points = 0; }, "number of points"},
        {[](SweepSettings& s) { s.amplitude = 11; }, "amplitude"},
        {[](SweepSettings& s) { s.offset = -12; }, "offset"},
        {[](SweepSettings& s) { s.cycles = 0; }, "periods"},
        {[](SweepSettings& s) { s.averages = 0; }, "averages"},
        {[](SweepSettings& s) { s.refInput = 5; }, "reference input"},
        {[](SweepSettings& s) { s.responseInput = 4; }, "response input"},
        {[](SweepSettings& s) { s.perDecade = 10, s.linear = true; }, "logarithmic"},
        {[](SweepSettings& s) { s.stop = 200000; }, "160 kHz"},
    };
    for (const Case& c : cases) {
        SweepSettings s;
        c.change(s);
        SweepPlan plan;
        std::string error;
        EXPECT_FALSE(PlanSweep(s, plan, error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
