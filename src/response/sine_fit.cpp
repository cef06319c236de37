// Three-parameter sine fit: the normal equations of x ≈ a·cos + b·sin + c, solved in closed form.
#include "response/sine_fit.h"

#include <cmath>
#include <numbers>

namespace response {

namespace {

// Sums of the basis products over the block, and of the basis times the samples.
struct Sums {
    double cc = 0, ss = 0, cs = 0, c1 = 0, s1 = 0, n = 0;  // basis × basis
    double xc = 0, xs = 0, x1 = 0;                         // basis × samples
};

// cos and sin of 2πf·k/rate for k = 0, 1, ... by rotation; the exact values are taken again
// every kExactEvery samples so that the rounding of the rotation never accumulates.
class Oscillator {
public:
    Oscillator(double hertz, double rate) : m_step(2.0 * std::numbers::pi * hertz / rate) {
        m_rotation = std::polar(1.0, m_step);
    }
    std::complex<double> At(std::size_t k) {
        if (k % kExactEvery == 0) {
            // Reduce the angle before the cosine so that long blocks keep full precision.
            const double cycles = std::fmod(static_cast<double>(k) * (m_step / (2.0 * std::numbers::pi)), 1.0);
            m_value = std::polar(1.0, 2.0 * std::numbers::pi * cycles);
        } else {
            m_value *= m_rotation;
        }
        return m_value;
    }

private:
    static constexpr std::size_t kExactEvery = 256;
    double m_step;
    std::complex<double> m_rotation;
    std::complex<double> m_value{1.0, 0.0};
};

}  // namespace

SineFit FitSine(const double* x, std::size_t n, double hertz, double rate) {
    SineFit fit;
    if (n < 4 || !(rate > 0.0) || !std::isfinite(hertz) || !std::isfinite(rate)) return fit;
    Sums s;
    Oscillator osc(hertz, rate);
    for (std::size_t k = 0; k < n; ++k) {
        const std::complex<double> e = osc.At(k);
        const double c = e.real(), si = e.imag(), v = x[k];
        s.cc += c * c;
        s.ss += si * si;
        s.cs += c * si;
        s.c1 += c;
        s.s1 += si;
        s.xc += v * c;
        s.xs += v * si;
        s.x1 += v;
    }
    s.n = static_cast<double>(n);
    // Solve [cc cs c1; cs ss s1; c1 s1 n] [a b c]' = [xc xs x1]' by Cramer's rule on the
    // symmetric 3×3 matrix (its cofactors written out).
    const double m00 = s.cc, m01 = s.cs, m02 = s.c1, m11 = s.ss, m12 = s.s1, m22 = s.n;
    const double c00 = m11 * m22 - m12 * m12;
    const double c01 = m02 * m12 - m01 * m22;
    const double c02 = m01 * m12 - m02 * m11;
    const double c11 = m00 * m22 - m02 * m02;
    const double c12 = m01 * m02 - m00 * m12;
    const double c22 = m00 * m11 - m01 * m01;
    const double det = m00 * c00 + m01 * c01 + m02 * c02;
    // A tone at DC or at a multiple of the rate makes the columns dependent.
    const double scale = s.n * s.n * s.n;
    if (!(std::abs(det) > 1e-12 * scale)) return fit;
    const double a = (c00 * s.xc + c01 * s.xs + c02 * s.x1) / det;
    const double b = (c01 * s.xc + c11 * s.xs + c12 * s.x1) / det;
    const double c = (c02 * s.xc + c12 * s.xs + c22 * s.x1) / det;

    // The residual in a second pass: the sums-of-squares shortcut would lose the noise of a
    // small signal on a large offset to cancellation.
    Oscillator again(hertz, rate);
    double squares = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::complex<double> e = again.At(k);
        const double r = x[k] - (a * e.real() + b * e.imag() + c);
        squares += r * r;
    }
    fit.phasor = std::complex<double>(a, -b);
    fit.dc = c;
    fit.residualRms = std::sqrt(squares / (s.n - 3.0));
    const double signal = std::norm(fit.phasor) / 2.0;
    const double noise = fit.residualRms * fit.residualRms;
    if (signal <= 0.0) {
        fit.snrDb = -kMaxSnrDb;
    } else if (noise <= signal * std::pow(10.0, -kMaxSnrDb / 10.0)) {
        fit.snrDb = kMaxSnrDb;
    } else {
        fit.snrDb = 10.0 * std::log10(signal / noise);
    }
    fit.ok = true;
    return fit;
}

}  // namespace response
