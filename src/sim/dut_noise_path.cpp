// White noise through the device under test, as a sampled two-sided FIR filter.
#include "sim/dut_noise_path.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace sim {

namespace {

// Points of the frequency grid from 0 to half the rate on which the gain is sampled.
constexpr int kGridHalf = 4096;

bool SameDut(const DutSpec& a, const DutSpec& b) {
    return a.kind == b.kind && a.hertz == b.hertz && a.q == b.q && a.seconds == b.seconds;
}

}  // namespace

void DutNoisePath::Design(const DutSpec& dut, double rate) {
    m_designedFor = dut;
    m_designedRate = rate;
    // A delay of whole samples needs no filter; only its fraction goes through the taps.
    m_delay = dut.kind == DutSpec::Kind::Delay ? static_cast<long>(std::floor(dut.seconds * rate)) : 0;
    const double removed = static_cast<double>(m_delay) / rate;
    // h[m] = (1/M) sum_k H(f_k) e^(j 2 pi k m / M) over the whole circle of M = 2 kGridHalf
    // points, with H(-f) = conj(H(f)): a real response. Bin kGridHalf (half the rate) is
    // taken by its real part.
    const int M = 2 * kGridHalf;
    std::vector<std::complex<double>> gain(kGridHalf + 1);
    for (int k = 0; k <= kGridHalf; ++k) {
        const double f = rate * k / M;
        gain[k] = DutGain(dut, f) * std::polar(1.0, 2.0 * std::numbers::pi * f * removed);
    }
    m_taps.assign(2 * kHalfTaps + 1, 0.0);
    for (int m = -kHalfTaps; m <= kHalfTaps; ++m) {
        double sum = gain[0].real() + gain[kGridHalf].real() * (m % 2 == 0 ? 1.0 : -1.0);
        for (int k = 1; k < kGridHalf; ++k) {
            const double angle = 2.0 * std::numbers::pi * k * m / M;
            sum += 2.0 * (gain[k].real() * std::cos(angle) - gain[k].imag() * std::sin(angle));
        }
        const double taper = 0.5 + 0.5 * std::cos(std::numbers::pi * m / (kHalfTaps + 1));
        m_taps[static_cast<std::size_t>(m + kHalfTaps)] = sum / M * taper;
    }
}

void DutNoisePath::Fill(const DutSpec& dut, int samples, double rate, double rms, double ownRms,
                        std::mt19937_64& random, bool read) {
    if (!(rate > 0.0) || samples <= 0) {
        m_source.assign(1, 0.0);
        m_output.assign(1, 0.0);
        m_lead = 0;
        return;
    }
    std::normal_distribution<double> normal(0.0, 1.0);
    if (!read) {
        // The same draws as below, in the same order, and nothing else.
        const long delay = dut.kind == DutSpec::Kind::Delay ? static_cast<long>(std::floor(dut.seconds * rate)) : 0;
        const long total = delay + kHalfTaps + samples + kHalfTaps;
        for (long k = 0; k < total + samples; ++k) (void)normal(random);
        m_source.assign(1, 0.0);
        m_output.assign(1, 0.0);
        m_lead = 0;
        return;
    }
    if (!SameDut(dut, m_designedFor) || rate != m_designedRate || m_taps.empty()) Design(dut, rate);
    // Output sample k needs source samples k - delay - kHalfTaps .. k - delay + kHalfTaps.
    m_lead = m_delay + kHalfTaps;
    const long total = m_lead + samples + kHalfTaps;
    m_source.resize(static_cast<std::size_t>(total));
    for (double& v : m_source) v = rms * normal(random);
    m_output.assign(static_cast<std::size_t>(samples), 0.0);
    for (long k = 0; k < samples; ++k) {
        const long centre = m_lead + k - m_delay;
        double sum = 0.0;
        for (int m = -kHalfTaps; m <= kHalfTaps; ++m)
            sum += m_taps[static_cast<std::size_t>(m + kHalfTaps)] * m_source[static_cast<std::size_t>(centre - m)];
        m_output[static_cast<std::size_t>(k)] = sum + ownRms * normal(random);
    }
}

double DutNoisePath::Source(long k) const {
    const long last = static_cast<long>(m_output.size()) - 1;
    return m_source[static_cast<std::size_t>(m_lead + std::clamp(k, 0L, last))];
}

double DutNoisePath::Output(long k) const {
    const long last = static_cast<long>(m_output.size()) - 1;
    return m_output[static_cast<std::size_t>(std::clamp(k, 0L, last))];
}

}  // namespace sim
