// Sweep planning: frequencies, per-point rate and block size, and the predicted time.
#include "response/sweep_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "control/output_codes.h"
#include "device/protocol.h"

namespace response {

namespace {

// A 32-bit tuning word divides the reference clock into 2^32 parts, so a word times kReferenceHz /
// kTwoTo32 is a frequency in hertz.
constexpr double kTwoTo32 = 4294967296.0;
constexpr double kMinSettle = 0.010;
constexpr double kSettlePeriods = 5.0;
constexpr int kMaxPoints = 100000;

// Bytes each way: a command byte goes out and its echo comes back before the next one.
double SentBytes(int count) { return 2.0 * count * kByteSeconds; }

}  // namespace

std::string CheckSettings(const SweepSettings& s) {
    // The comparisons here and on the next line are negated so that NaN, which fails any
    // comparison, is refused too. The logarithms further down rely on a positive start.
    if (!(s.start > 0.0) || !std::isfinite(s.start)) return "the start frequency must be above 0 Hz";
    if (!(s.stop >= s.start) || !std::isfinite(s.stop)) return "the stop frequency must not lie below the start";
    if (s.stop > 2000000.0) return "the generator goes up to 2 MHz";
    if (s.perDecade > 0) {
        if (s.linear) return "points per decade need a logarithmic sweep";
        if (s.perDecade > 10000) return "at most 10,000 points per decade";
    } else if (s.points < 1 || s.points > kMaxPoints) {
        return "the number of points must lie between 1 and 100,000";
    }
    // With stop equal to start a single point is still fine, and so is a points-per-decade sweep,
    // which then yields one frequency.
    if (s.points > 1 && s.perDecade == 0 && s.stop == s.start) return "several points need a stop above the start";
    if (!kAmplitudeVoltsRange.Contains(s.amplitude)) return "the amplitude must lie between 0 and 10 V";
    if (!kDacVoltsRange.Contains(s.offset)) return "the offset must lie between -10 and 10 V";
    // Negative values pass, because PlanPoint takes them as a request for the automatic settle
    // time.
    if (!std::isfinite(s.settle) || s.settle > 3600.0) return "the settle time must be at most an hour";
    if (s.cycles < 1 || s.cycles > 100000) return "the periods per block must lie between 1 and 100,000";
    if (s.averages < 1 || s.averages > 10000) return "the averages must lie between 1 and 10,000";
    if (s.refInput < 1 || s.refInput > 4) return "the reference input must be one of 1 to 4";
    if (s.responseInput < 5 || s.responseInput > 8) return "the response input must be one of 5 to 8";
    // The spacing on the log axis fixes the count: 0.00001 Hz to 1 MHz is 11 decades, so 10,000
    // per decade would give 110,001 points and is refused.
    if (s.perDecade > 0 && std::log10(s.stop / s.start) * s.perDecade + 1 > kMaxPoints)
        return "at most 100,000 points";
    return {};
}

// Expects settings that CheckSettings accepted: the start divides and the logarithm needs a
// positive ratio.
std::vector<double> SweepFrequencies(const SweepSettings& s) {
    std::vector<double> f;
    if (s.perDecade > 0) {
        const double decades = std::log10(s.stop / s.start);
        // Steps of 1/perDecade decade from the start; the stop ends the sweep even when it
        // lies between two steps (a rounding hair short of a step counts as on it).
        const int steps = static_cast<int>(std::floor(decades * s.perDecade + 1e-9));
        for (int i = 0; i <= steps; ++i) f.push_back(s.start * std::pow(10.0, static_cast<double>(i) / s.perDecade));
        // From 10 to 50 Hz at 3 per decade, 0.699 decades make 2.097 steps, so the loop gives 10,
        // 21.5 and 46.4 Hz and 50 Hz is added here. The tolerance avoids a near-duplicate when the
        // last step already lies on the stop.
        if (f.back() < s.stop * (1.0 - 1e-9)) f.push_back(s.stop);
        f.back() = std::min(f.back(), s.stop);
        return f;
    }
    // Returned early because the fraction below would divide zero by zero.
    if (s.points == 1) return {s.start};
    for (int i = 0; i < s.points; ++i) {
        // Runs from 0 to 1 across the points: halfway from 10 to 1000 Hz is 505 Hz when linear and
        // 100 Hz when logarithmic.
        const double u = static_cast<double>(i) / (s.points - 1);
        f.push_back(s.linear ? s.start + (s.stop - s.start) * u : s.start * std::pow(s.stop / s.start, u));
    }
    f.back() = s.stop;  // exactly, whatever pow rounds to
    return f;
}

std::uint32_t GeneratorWord(double hertz) { return TuningWord(hertz); }

// Goes through the word and back, so the result shows the truncation: 1 Hz is 35.79 steps, the
// word becomes 35 and the tone is about 0.978 Hz.
double ActualGeneratorHertz(double hertz) { return GeneratorWord(hertz) * (proto::kReferenceHz / kTwoTo32); }

double ActualSampleRate(int rate) {
    return proto::FrequencyWord(32.0 * rate) * (proto::kReferenceHz / kTwoTo32) / 32.0;
}

double SetupLineSeconds() { return SentBytes(2 * 5); }

double FrequencyLineSeconds() { return SentBytes(7); }

// For 1024 samples the 32 command bytes and echoes take 64 byte times, the completion byte 1 and
// the read 512 * 9 + 1 = 4609: about 0.446 s before sampling is added.
double RunLineSeconds(int samples, double actualRate) {
    const double commands = SentBytes(7 + 9) + SentBytes(6 + 2) + SentBytes(6 + 2);
    const double completion = kByteSeconds;
    const double read = (samples / 2.0) * 9.0 * kByteSeconds + kByteSeconds;  // requests and ESC
    return commands + completion + read + samples / actualRate;
}

// 1024 samples make 32 + 512 = 544 exchanges. The completion byte and ESC are left out, as neither
// is a pair of request and answer.
int RunExchanges(int samples) { return (7 + 9) + (6 + 2) + (6 + 2) + samples / 2; }

bool PlanPoint(double hertz, const SweepSettings& s, PointPlan& plan, std::string& error) {
    PointPlan p;
    p.requestedHz = hertz;
    p.word = GeneratorWord(hertz);
    p.hertz = ActualGeneratorHertz(hertz);
    // A frequency below one step truncates to word 0. Refusing it here also protects the divisions
    // by p.hertz below.
    if (!(p.hertz > 0.0)) {
        error = "the generator cannot make " + std::to_string(hertz) + " Hz (its step is 0.028 Hz)";
        return false;
    }
    const double cycles = s.cycles;
    // The fewest samples per period the rate limit allows: the preferred four, or down to
    // the minimum above 100 kHz.
    double perPeriod = kPreferredSamplesPerPeriod;
    if (ActualSampleRate(kMaxRate) < kPreferredSamplesPerPeriod * p.hertz) perPeriod = kMinSamplesPerPeriod;
    if (ActualSampleRate(kMaxRate) < perPeriod * p.hertz) {
        error = "at " + std::to_string(p.hertz) + " Hz the box cannot take 2.5 samples per period (the highest "
                "measurable frequency is 160 kHz)";
        return false;
    }
    // Truncation can put the actual rate just under the requested one, so the rounded-up value is
    // only a first candidate and the loop raises it until the actual rate suffices.
    int lowest = std::max(kMinRate, static_cast<int>(std::ceil(perPeriod * p.hertz)));
    while (lowest < kMaxRate && ActualSampleRate(lowest) < perPeriod * p.hertz) ++lowest;

    double best = std::numeric_limits<double>::infinity();
    // At 100 Hz and 8 periods the tone is really 99.9961 Hz: 64 samples would allow a rate of 799,
    // below kMinRate, while 128 allow 1599 and sample for about 80 ms. Doubling again hardly
    // shortens the sampling but adds 64 read requests, so 128 wins.
    for (int n = kMinSamples; n <= kMaxSamples; n *= 2) {
        // The highest rate that still fits `cycles` periods into N samples: sampling then
        // lasts the fewest periods the settings allow.
        const double limit = std::floor(n * p.hertz / cycles);
        if (limit < lowest) continue;
        int rate = static_cast<int>(std::min<double>(kMaxRate, limit));
        while (rate > lowest && n * p.hertz / ActualSampleRate(rate) < cycles) --rate;
        const double actual = ActualSampleRate(rate);
        if (n * p.hertz / actual < cycles) continue;
        const double seconds = RunLineSeconds(n, actual);
        // Strictly less, so on a tie the smaller block stays. The settle time and frequency
        // command are the same for all candidates and need no comparing.
        if (seconds < best) {
            best = seconds;
            p.samples = n;
            p.rate = rate;
            p.actualRate = actual;
        }
    }
    // Still at its default of 0 when no block size fitted. With 100,000 periods this happens below
    // about 95.4 Hz, since the largest block lasts some 1049 s at kMinRate.
    if (p.samples == 0) {
        error = "at " + std::to_string(p.hertz) + " Hz no block of up to 1,048,576 samples holds " +
                std::to_string(s.cycles) + " periods";
        return false;
    }
    p.periods = p.samples * p.hertz / p.actualRate;
    p.samplesPerPeriod = p.actualRate / p.hertz;
    // Five periods exceed the 10 ms floor below 500 Hz: a 100 Hz tone settles for 50 ms. A setting
    // of 0 means no wait at all.
    p.settle = s.settle >= 0.0 ? s.settle : std::max(kMinSettle, kSettlePeriods / p.hertz);
    const double run = RunLineSeconds(p.samples, p.actualRate);
    p.lineSeconds = FrequencyLineSeconds() + p.settle + s.averages * run;
    // Each point opens the port for the frequency command and once per block for the run,
    // whose end drains the line; every exchange adds its turnaround.
    const int exchanges = kFrequencyExchanges + s.averages * RunExchanges(p.samples);
    p.seconds = p.lineSeconds + kPortOpenSeconds + s.averages * (kPortOpenSeconds + kDrainSeconds) +
                exchanges * kTurnaroundSeconds;
    // Written on success alone, so a refused point leaves the caller's plan as it was.
    plan = p;
    return true;
}

// Checks the settings, then sums the setup and the points. One point that cannot be planned
// refuses the whole sweep, with PlanPoint's reason in error and the caller's plan unchanged. On
// success error is empty.
bool PlanSweep(const SweepSettings& settings, SweepPlan& plan, std::string& error) {
    error = CheckSettings(settings);
    if (!error.empty()) return false;
    SweepPlan result;
    result.settings = settings;
    result.lineSeconds = SetupLineSeconds();
    result.seconds = result.lineSeconds + kPortOpenSeconds + kSetupExchanges * kTurnaroundSeconds;
    for (double f : SweepFrequencies(settings)) {
        PointPlan point;
        if (!PlanPoint(f, settings, point, error)) return false;
        result.lineSeconds += point.lineSeconds;
        result.seconds += point.seconds;
        result.points.push_back(point);
    }
    plan = std::move(result);
    return true;
}

}  // namespace response
