// Whole sweeps through the program's worker and serial code against the simulated box on a
// pseudo-terminal: each device under test against its formula, the skew with and without a
// through calibration, Stop and a hang-up keeping the points measured, a port that is missing.
#include "response/sweep_runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "sim/dut_model.h"
#include "sim/simulated_box.h"

namespace {

using namespace response;
constexpr double kDeg = 180.0 / std::numbers::pi;

// The simulated box answering at once (no pacing, no sampling time), with a device under test.
std::unique_ptr<sim::SimulatedBox> Box(const std::string& dut, double skew = 0.0) {
    sim::Options options;
    options.fast = true;
    options.seed = 11;
    options.skewSeconds = skew;
    std::string error;
    if (!dut.empty()) {
        EXPECT_TRUE(sim::ParseDut(dut, options.dut, error)) << error;
    }
    auto box = std::make_unique<sim::SimulatedBox>(options);
    EXPECT_TRUE(box->Start());
    return box;
}

SweepSettings Settings(double start, double stop, int points) {
    SweepSettings s;
    s.start = start;
    s.stop = stop;
    s.points = points;
    s.settle = 0.0;  // the simulated device has no transient to wait for
    return s;
}

struct Swept {
    SweepOutcome outcome;
    std::vector<ResponsePoint> points;
};

Swept Sweep(sim::SimulatedBox& box, const SweepSettings& s, Calibration cal = {},
            const std::function<void(SweepRunner&, std::size_t)>& onPoint = {}) {
    SweepPlan plan;
    std::string error;
    EXPECT_TRUE(PlanSweep(s, plan, error)) << error;
    SweepRunner runner(plan, box.DevicePath(), cal);
    Swept result;
    result.outcome = runner.Run([&](std::size_t i) {
        if (onPoint) onPoint(runner, i);
    });
    result.points = runner.Points();
    return result;
}

TEST(SweepRunner, EachDeviceOfTheBoxMatchesItsFormula) {
    struct Case {
        const char* dut;
        double start, stop;
        int points;
        double db, degrees;  // tolerances where the gain is at least -40 dB
    };
    // The figures' tolerances: 0.05 dB and 0.5°, for points the box can measure (at -40 dB the
    // response is 5 mV peak, still 30 dB above the box's noise in the shortest block).
    const Case cases[] = {
        {"lowpass:1000", 10, 10000, 31, 0.05, 0.5},     {"highpass:300", 10, 10000, 16, 0.05, 0.5},
        {"lowpass2:2000:2", 100, 20000, 16, 0.05, 0.5}, {"bandpass:2000:5", 200, 20000, 16, 0.05, 0.5},
        {"delay:1e-4", 100, 5000, 12, 0.05, 0.5},
    };
    for (const Case& c : cases) {
        auto box = Box(c.dut);
        const Swept s = Sweep(*box, Settings(c.start, c.stop, c.points));
        ASSERT_EQ(s.outcome.status, SweepStatus::Complete) << c.dut << ": " << s.outcome.detail;
        ASSERT_EQ(s.points.size(), static_cast<std::size_t>(c.points));
        sim::DutSpec spec;
        std::string error;
        sim::ParseDut(c.dut, spec, error);
        double previous = -1e9;
        for (const ResponsePoint& p : s.points) {
            const auto h = sim::DutGain(spec, p.hertz);  // at the actual frequency
            const double db = 20 * std::log10(std::abs(h));
            if (db < -40) continue;
            // Low responses add the box's noise to the figure: 0.2 mV rms per input fits a sine
            // of a 64-sample block (the shortest) to sigma = 0.2 mV * sqrt(2 / 64) = 35 uV, so
            // three sigma of a response of 0.5 V |h| peak is 3 * 35 uV / (0.5 V |h|) relative:
            // 0.18 dB and 1.2 degrees at -40 dB, 0.002 dB at 0 dB.
            const double relative = 3 * 0.2e-3 * std::sqrt(2.0 / 64) / (0.5 * std::abs(h));
            EXPECT_NEAR(p.gainDb, db, c.db + 20 / std::log(10.0) * relative) << c.dut << " at " << p.hertz;
            // The measured phase is unwrapped; the formula's is the same modulo 360°.
            const double wrapped = std::remainder(p.phaseDeg - std::arg(h) * kDeg, 360.0);
            EXPECT_NEAR(wrapped, 0.0, c.degrees + relative * kDeg) << c.dut << " at " << p.hertz;
            EXPECT_EQ(p.flags, 0) << c.dut << " at " << p.hertz;
            EXPECT_GT(p.hertz, previous);
            previous = p.hertz;
        }
        if (std::string(c.dut) == "delay:1e-4") {
            // Phase falls 36° per kHz without a jump, and the group delay is the delay.
            EXPECT_NEAR(s.points.back().phaseDeg, -360.0 * s.points.back().hertz * 1e-4, 0.5);
            for (const ResponsePoint& p : s.points) EXPECT_NEAR(p.groupDelay, 1e-4, 2e-6) << p.hertz;
        }
    }
}

TEST(SweepRunner, FindsTheLowPassCornerAndTheBandPassPeak) {
    // lowpass:1000: the half-power frequency within 1 % of 1 kHz.
    auto box = Box("lowpass:1000");
    Swept s = Sweep(*box, Settings(10, 10000, 31));
    ASSERT_EQ(s.outcome.status, SweepStatus::Complete);
    SweepFeatures f = FindFeatures(s.points);
    ASSERT_TRUE(f.hasUpper);
    EXPECT_NEAR(f.upperHz, 1000.0, 10.0);
    // bandpass:2000:5: the peak within 0.5 % of 2 kHz and 0.1 dB of 0 dB.
    box = Box("bandpass:2000:5");
    s = Sweep(*box, Settings(1000, 4000, 31));
    ASSERT_EQ(s.outcome.status, SweepStatus::Complete);
    f = FindFeatures(s.points);
    ASSERT_TRUE(f.hasPeak);
    EXPECT_NEAR(f.peakHz, 2000.0, 10.0);
    EXPECT_NEAR(f.peakDb, 0.0, 0.1);
}

TEST(SweepRunner, ThroughCalibrationRemovesTheSecondChannelsSkew) {
    // The second channel samples 2.5 µs late: +360°·f·2.5 µs, 9° at 10 kHz. A through sweep
    // (both inputs on the generator: no device) measures it, and divides it out of a later
    // sweep of the low-pass on another frequency grid.
    auto through = Box("", 2.5e-6);
    Swept t = Sweep(*through, Settings(10, 10000, 16));
    ASSERT_EQ(t.outcome.status, SweepStatus::Complete);
    EXPECT_NEAR(t.points.back().phaseDeg, 9.0, 0.1);
    std::vector<double> hz;
    std::vector<std::complex<double>> h;
    for (const ResponsePoint& p : t.points) {
        hz.push_back(p.hertz);
        h.push_back(p.h);
    }
    Calibration cal;
    std::string error;
    ASSERT_TRUE(cal.Set(hz, h, error)) << error;

    auto box = Box("lowpass:1000", 2.5e-6);
    const Swept raw = Sweep(*box, Settings(10, 10000, 31));
    const Swept corrected = Sweep(*box, Settings(10, 10000, 31), cal);
    ASSERT_EQ(corrected.outcome.status, SweepStatus::Complete);
    sim::DutSpec spec;
    sim::ParseDut("lowpass:1000", spec, error);
    const auto phaseError = [&](const ResponsePoint& p) {
        return p.phaseDeg - std::arg(sim::DutGain(spec, p.hertz)) * kDeg;
    };
    EXPECT_GT(phaseError(raw.points.back()), 8.5);  // visibly wrong at 10 kHz
    for (const ResponsePoint& p : corrected.points) {
        EXPECT_NEAR(phaseError(p), 0.0, 0.5) << p.hertz;
        EXPECT_NEAR(p.gainDb, 20 * std::log10(std::abs(sim::DutGain(spec, p.hertz))), 0.05) << p.hertz;
    }
}

TEST(SweepRunner, StopKeepsThePointsMeasured) {
    auto box = Box("lowpass:1000");
    SweepSettings s = Settings(100, 10000, 20);
    s.averages = 2;
    const Swept swept = Sweep(*box, s, {}, [](SweepRunner& runner, std::size_t i) {
        if (i == 4) runner.Stop();
    });
    EXPECT_EQ(swept.outcome.status, SweepStatus::Stopped);
    ASSERT_EQ(swept.points.size(), 5u);
    EXPECT_NEAR(swept.points[4].gainDb,
                -20 * std::log10(std::abs(std::complex<double>(1, swept.points[4].hertz / 1000))), 0.05);
}

// A Stop that lands just before a block's run is prepared (which clears the engine's stop flag)
// still stops that block: the box, paced as a real one, is told to stop in the middle of it
// instead of sampling and sending it whole.
TEST(SweepRunner, StopJustBeforeABlockIsPreparedStopsThatBlock) {
    sim::Options options;  // paced: a 10 Hz block samples for most of a second
    auto box = std::make_unique<sim::SimulatedBox>(options);
    ASSERT_TRUE(box->Start());
    SweepPlan plan;
    std::string error;
    ASSERT_TRUE(PlanSweep(Settings(10, 100, 3), plan, error)) << error;
    SweepRunner runner(plan, box->DevicePath());
    RunLauncher launcher;
    launcher.start = [&runner](const RunRequest& request) {
        runner.Stop();
        theRecord.averagesRequested = 1;
        return PrepareRun(request) == PrepareResult::Ready && LaunchRun();
    };
    runner.SetLauncher(launcher);
    EXPECT_EQ(runner.Run().status, SweepStatus::Stopped);
    EXPECT_TRUE(runner.Points().empty());
    EXPECT_NE(theRecord.status.load() & STATUS_STOPPED, 0) << "the block ran to its end";
}

TEST(SweepRunner, HangUpMidSweepKeepsThePointsAndSaysWhatFailed) {
    auto box = Box("lowpass:1000");
    const Swept swept = Sweep(*box, Settings(100, 10000, 20), {}, [&](SweepRunner&, std::size_t i) {
        // After point 3 the box drops the line in the middle of the next run's commands:
        // the frequency command (7 bytes) goes through, then 10 bytes into the run.
        if (i == 2) box->SetFault({sim::FaultSpec::Kind::HangupAfter, 17});
    });
    EXPECT_EQ(swept.outcome.status, SweepStatus::LinkFailed);
    EXPECT_EQ(swept.points.size(), 3u);
    EXPECT_EQ(swept.outcome.message, "Communication with the box failed");
    EXPECT_NE(swept.outcome.detail.find("at point 4 of 20"), std::string::npos) << swept.outcome.detail;
    EXPECT_NE(swept.outcome.detail.find("'c' command"), std::string::npos) << swept.outcome.detail;
}

TEST(SweepRunner, MissingPortFailsBeforeAnyPoint) {
    SweepPlan plan;
    std::string error;
    ASSERT_TRUE(PlanSweep(Settings(100, 1000, 3), plan, error));
    SweepRunner runner(plan, "/dev/no-such-box");
    const SweepOutcome outcome = runner.Run();
    EXPECT_EQ(outcome.status, SweepStatus::PortFailed);
    EXPECT_EQ(outcome.message, "Can't open communication port");
    EXPECT_TRUE(runner.Points().empty());
}

}  // namespace
