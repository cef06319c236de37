// Crossing search, band-limited interpolation and aligned averaging of triggered blocks.
#include "analysis/trigger.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.141592653589793;
// Taps on each side of the point: 16 reach 0.05 of a sample's error of a straight line down to
// a few parts in a million for signals below a tenth of the rate.
constexpr int kHalfTaps = 16;

double Sinc(double u) { return u == 0.0 ? 1.0 : std::sin(kPi * u) / (kPi * u); }

// Blackman window over |u| < half.
double Taper(double u, int half) {
    const double r = u / half;
    if (std::abs(r) >= 1.0) return 0.0;
    return 0.42 + 0.5 * std::cos(kPi * r) + 0.08 * std::cos(2.0 * kPi * r);
}

// The weights for the samples base - half + 1 .. base + half at fraction f of the way from
// base to base + 1. Near the block's edges the kernel narrows to the samples there are on
// both sides (a one-sided kernel would lean), down to the straight line between two samples.
struct Kernel {
    int first = 0;
    int count = 0;
    double w[2 * kHalfTaps] = {};
};

Kernel KernelAt(int n, long base, double f) {
    Kernel k;
    const long half = std::min<long>({kHalfTaps, base + 1, n - 1 - base});
    if (half < 2) {
        k.first = static_cast<int>(base);
        k.count = 2;
        k.w[0] = 1.0 - f;
        k.w[1] = f;
        return k;
    }
    k.first = static_cast<int>(base - half + 1);
    k.count = static_cast<int>(2 * half);
    double sum = 0.0;
    for (int i = 0; i < k.count; ++i) {
        const double u = static_cast<double>(k.first + i - base) - f;
        k.w[i] = Sinc(u) * Taper(u, static_cast<int>(half));
        sum += k.w[i];
    }
    for (int i = 0; i < k.count; ++i) k.w[i] /= sum;
    return k;
}

double Apply(const Kernel& k, const double* x) {
    double v = 0.0;
    for (int i = 0; i < k.count; ++i) v += k.w[i] * x[k.first + i];
    return v;
}

}  // namespace

int PreTriggerSamples(const TriggerSettings& settings, int n) {
    const double share = std::clamp(settings.position, 0.0, 1.0);
    return std::clamp(static_cast<int>(std::lround(share * n)), 0, std::max(n - 1, 0));
}

double InterpolateSample(const double* x, int n, double t) {
    if (n <= 0) return std::numeric_limits<double>::quiet_NaN();
    t = std::clamp(t, 0.0, static_cast<double>(n - 1));
    const double base = std::floor(t);
    const double f = t - base;
    if (f == 0.0) return x[static_cast<long>(base)];
    return Apply(KernelAt(n, static_cast<long>(base), f), x);
}

std::optional<double> FindTriggerCrossing(const double* x, int n, const TriggerSettings& settings) {
    if (n < 2) return std::nullopt;
    // A falling edge is a rising edge of the negated signal.
    const double sign = settings.slope == TriggerSlope::kFalling ? -1.0 : 1.0;
    const double level = sign * settings.level;
    const double arm = level - std::max(settings.hysteresis, 0.0);
    const double pre = PreTriggerSamples(settings, n);
    bool armed = false;
    for (int i = 0; i < n; ++i) {
        const double v = sign * x[i];
        if (v < arm) {
            armed = true;
            continue;
        }
        if (!armed || v < level) continue;
        armed = false;
        // The edge lies between i - 1 (below) and i (at or above). Start on the straight line,
        // then narrow the interval on the interpolated signal (bisection with the secant).
        double lo = i - 1;
        double hi = i;
        double flo = sign * x[i - 1] - level;
        double fhi = v - level;
        double t = lo + (fhi - flo != 0.0 ? -flo / (fhi - flo) : 1.0);
        for (int step = 0; step < 60 && hi - lo > 1e-9; ++step) {
            const double ft = sign * InterpolateSample(x, n, t) - level;
            if (ft < 0.0) {
                lo = t;
                flo = ft;
            } else {
                hi = t;
                fhi = ft;
            }
            const double secant = lo + (fhi - flo != 0.0 ? -flo / (fhi - flo) * (hi - lo) : 0.5 * (hi - lo));
            // Fall back to halving when the secant step would not shrink the interval enough.
            t = (secant > lo + 0.01 * (hi - lo) && secant < hi - 0.01 * (hi - lo)) ? secant : 0.5 * (lo + hi);
        }
        if (t >= pre) return t;
    }
    return std::nullopt;
}

TriggeredAverage::TriggeredAverage(int n, int pre)
    : m_n(std::max(n, 0)), m_pre(pre), m_sum(static_cast<std::size_t>(m_n), 0.0), m_count(static_cast<std::size_t>(m_n), 0) {}

void TriggeredAverage::Add(const double* x, double crossing) {
    // Every point of the aligned block has the same fraction past a sample, so one kernel
    // serves them all except near the block's edges.
    const double start = crossing - m_pre;
    const double base0 = std::floor(start);
    const double f = start - base0;
    const long offset = static_cast<long>(base0);
    const Kernel inner = KernelAt(1 << 30, kHalfTaps, f);  // the whole kernel, far from an edge
    for (int j = 0; j < m_n; ++j) {
        const long base = offset + j;
        if (base < 0 || base > m_n - 1 || (f > 0.0 && base + 1 > m_n - 1)) continue;
        double v;
        if (f == 0.0) {
            v = x[base];
        } else if (base - kHalfTaps + 1 >= 0 && base + kHalfTaps <= m_n - 1) {
            v = 0.0;
            const double* p = x + (base - kHalfTaps + 1);
            for (int i = 0; i < 2 * kHalfTaps; ++i) v += inner.w[i] * p[i];
        } else {
            v = Apply(KernelAt(m_n, base, f), x);
        }
        m_sum[static_cast<std::size_t>(j)] += v;
        ++m_count[static_cast<std::size_t>(j)];
    }
    ++m_blocks;
}

std::vector<double> TriggeredAverage::Values() const {
    std::vector<double> out(static_cast<std::size_t>(m_n), std::numeric_limits<double>::quiet_NaN());
    for (std::size_t j = 0; j < out.size(); ++j)
        if (m_count[j] > 0) out[j] = m_sum[j] / m_count[j];
    return out;
}

TriggerSequence::Show TriggerSequence::Next(bool crossed) {
    if (m_done) return Show::kKeep;
    if (crossed) {
        if (m_mode == TriggerMode::kSingle) m_done = true;
        return Show::kTriggeredBlock;
    }
    return m_mode == TriggerMode::kAuto ? Show::kBlock : Show::kKeep;
}

const char* TriggerModeKey(TriggerMode mode) {
    switch (mode) {
        case TriggerMode::kNormal: return "normal";
        case TriggerMode::kSingle: return "single";
        case TriggerMode::kAuto: break;
    }
    return "auto";
}
