// Through calibration: interpolation of the through response and its division.
#include "response/calibration.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace response {

// Keeps a through response as decibels and continuous phase over rising frequency, so that At can
// interpolate both linearly and Apply can divide the result out of a sweep. Set checks every point
// before it assigns the three parallel vectors, so a rejected set leaves the previous calibration
// in force. While the vectors are empty, At returns 1 and Apply leaves the points as they are.
bool Calibration::Set(const std::vector<double>& hertz, const std::vector<std::complex<double>>& h,
                      std::string& error) {
    if (hertz.empty() || hertz.size() != h.size()) {
        error = "the calibration holds no points";
        return false;
    }
    std::vector<double> gain, phase;
    for (std::size_t i = 0; i < hertz.size(); ++i) {
        // The negated comparisons also reject NaN, and the strict rise keeps the frequency step
        // that At divides by above zero.
        if (!(hertz[i] > 0.0) || !std::isfinite(hertz[i]) || (i > 0 && !(hertz[i] > hertz[i - 1]))) {
            error = "the calibration's frequencies do not rise from point to point";
            return false;
        }
        if (!(std::abs(h[i]) > 0.0) || !std::isfinite(std::abs(h[i]))) {
            error = "the calibration has a point without a signal at " + std::to_string(hertz[i]) + " Hz";
            return false;
        }
        gain.push_back(20.0 * std::log10(std::abs(h[i])));
        double p = std::arg(h[i]);
        // Adds whole turns until the phase is within half a turn of its predecessor: after 3.0
        // rad, an argument of -3.0 is stored as about 3.28.
        if (i > 0) p += 2.0 * std::numbers::pi * std::round((phase.back() - p) / (2.0 * std::numbers::pi));
        phase.push_back(p);
    }
    m_hertz = hertz;
    m_gainDb = std::move(gain);
    m_phaseRad = std::move(phase);
    return true;
}

std::complex<double> Calibration::At(double hertz) const {
    if (m_hertz.empty()) return 1.0;
    // The first frequency above the request, so an exact hit on an inner point makes that point
    // lo, with u = 0.
    std::size_t hi = std::upper_bound(m_hertz.begin(), m_hertz.end(), hertz) - m_hertz.begin();
    double gain, phase;
    if (hi == 0) {
        gain = m_gainDb.front();
        phase = m_phaseRad.front();
    } else if (hi == m_hertz.size()) {
        gain = m_gainDb.back();
        phase = m_phaseRad.back();
    } else {
        const std::size_t lo = hi - 1;
        const double u = (hertz - m_hertz[lo]) / (m_hertz[hi] - m_hertz[lo]);
        gain = m_gainDb[lo] + u * (m_gainDb[hi] - m_gainDb[lo]);
        phase = m_phaseRad[lo] + u * (m_phaseRad[hi] - m_phaseRad[lo]);
    }
    return std::polar(std::pow(10.0, gain / 20.0), phase);
}

void Calibration::Apply(std::vector<ResponsePoint>& points, int* outside) const {
    int count = 0;
    if (!empty()) {
        for (ResponsePoint& p : points) {
            if (p.hertz < lowestHz() * 0.99 || p.hertz > highestHz() * 1.01) ++count;
            p.h /= At(p.hertz);
        }
        // Until this call gainDb, phaseDeg and groupDelay still belong to the undivided h.
        UnwrapSweep(points);
    }
    if (outside != nullptr) *outside = count;
}

}  // namespace response
