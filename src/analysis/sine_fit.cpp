// Four-parameter weighted least-squares sine fit: a linear fit at the starting frequency, then
// Gauss-Newton steps in all four parameters until the frequency settles.
#include "analysis/sine_fit.h"

#include <cmath>
#include <utility>

namespace {

constexpr int kMaxSteps = 12;
// A step below this many bins is rounding: the frequency has settled.
constexpr double kSettledBins = 1e-9;
// The sine and cosine are carried from sample to sample by one rotation and computed afresh
// every kRestart samples, so the rotation's rounding never grows past a few ulps.
constexpr int kRestart = 64;
constexpr double kTwoPi = 6.283185307179586;

// The weighted normal equations of up to four columns (cosine, sine, one, and the derivative
// by frequency), accumulated sample by sample and solved by Gaussian elimination.
struct Normal {
    double m[4][4] = {};
    double r[4] = {};

    void add(const double* column, int count, double weight, double value) {
        for (int i = 0; i < count; ++i) {
            const double wc = weight * column[i];
            r[i] += wc * value;
            for (int j = i; j < count; ++j) m[i][j] += wc * column[j];
        }
    }

    // Solves for count unknowns in place of r; false when the columns are dependent.
    bool solve(int count) {
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < i; ++j) m[i][j] = m[j][i];
        for (int k = 0; k < count; ++k) {
            int pivot = k;
            for (int i = k + 1; i < count; ++i)
                if (std::fabs(m[i][k]) > std::fabs(m[pivot][k])) pivot = i;
            if (!(std::fabs(m[pivot][k]) > 0.0)) return false;
            if (pivot != k) {
                for (int j = 0; j < count; ++j) std::swap(m[k][j], m[pivot][j]);
                std::swap(r[k], r[pivot]);
            }
            for (int i = k + 1; i < count; ++i) {
                const double f = m[i][k] / m[k][k];
                for (int j = k; j < count; ++j) m[i][j] -= f * m[k][j];
                r[i] -= f * r[k];
            }
        }
        for (int k = count - 1; k >= 0; --k) {
            double s = r[k];
            for (int j = k + 1; j < count; ++j) s -= m[k][j] * r[j];
            r[k] = s / m[k][k];
        }
        for (int k = 0; k < count; ++k)
            if (!std::isfinite(r[k])) return false;
        return true;
    }
};

// One pass over the block at `bins`: the normal equations of the offset, cosine and sine
// columns, and with (a, b) given also of the derivative of a cos + b sin by the frequency in
// bins, which is tau (b cos - a sin) with tau = 2 pi t / n.
Normal Accumulate(int n, const double* x, const double* w, double bins, bool withFrequency, double a,
                  double b) {
    Normal normal;
    const double step = kTwoPi * bins / n;  // radians per sample
    const double rc = std::cos(step);
    const double rs = std::sin(step);
    const double half = n / 2;
    const int count = withFrequency ? 4 : 3;
    for (int start = 0; start < n; start += kRestart) {
        const double t0 = start - half;
        double c = std::cos(step * t0);
        double s = std::sin(step * t0);
        const int end = start + kRestart < n ? start + kRestart : n;
        for (int i = start; i < end; ++i) {
            const double tau = kTwoPi * (i - half) / n;
            const double column[4] = {c, s, 1.0, tau * (b * c - a * s)};
            normal.add(column, count, w[i], x[i]);
            const double cn = c * rc - s * rs;
            s = s * rc + c * rs;
            c = cn;
        }
    }
    return normal;
}

}  // namespace

SineFit FitSine(int n, const double* x, const double* weights, double startBins) {
    SineFit fit;
    fit.bins = startBins;
    if (n < 8 || !std::isfinite(startBins)) return fit;

    Normal linear = Accumulate(n, x, weights, startBins, false, 0.0, 0.0);
    if (!linear.solve(3)) return fit;
    double a = linear.r[0], b = linear.r[1];
    fit.offset = linear.r[2];
    double bins = startBins;
    for (int k = 0; k < kMaxSteps; ++k) {
        Normal normal = Accumulate(n, x, weights, bins, true, a, b);
        if (!normal.solve(4)) break;
        a = normal.r[0];
        b = normal.r[1];
        fit.offset = normal.r[2];
        const double delta = normal.r[3];
        bins += delta;
        if (std::fabs(delta) < kSettledBins) {
            fit.converged = true;
            break;
        }
    }
    fit.bins = bins;
    fit.amplitude = std::hypot(a, b);
    return fit;
}
