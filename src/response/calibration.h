#pragma once
// The through calibration: a sweep with both inputs on the generator measures what the box's
// two input paths do to the same signal (a later sampling instant of the second channel, a
// slightly different gain). Later sweeps divide it out, interpolated in frequency.
#include <complex>
#include <string>
#include <vector>

#include "response/response_point.h"

namespace response {

class Calibration {
public:
    Calibration() = default;
    // From the through sweep's points (actual frequencies and H). false with the reason when
    // the points cannot serve: none, frequencies not rising, or a point without a signal.
    bool Set(const std::vector<double>& hertz, const std::vector<std::complex<double>>& h, std::string& error);

    bool empty() const { return m_hertz.empty(); }
    double lowestHz() const { return m_hertz.empty() ? 0.0 : m_hertz.front(); }
    double highestHz() const { return m_hertz.empty() ? 0.0 : m_hertz.back(); }

    // The through response at `hertz`: gain (dB) and unwrapped phase interpolated linearly in
    // frequency between the two calibration points around it (a constant delay, the usual
    // cause of a phase error, is a straight line in frequency, so it is interpolated exactly);
    // outside the calibrated range the nearest end's value. 1 when empty.
    std::complex<double> At(double hertz) const;

    // Divides each point's H by the through response at its frequency and unwraps the sweep
    // again. A point outside the calibrated range by more than 1 % keeps its correction from
    // the nearest end; `outside` counts such points.
    void Apply(std::vector<ResponsePoint>& points, int* outside = nullptr) const;

private:
    std::vector<double> m_hertz;
    std::vector<double> m_gainDb;
    std::vector<double> m_phaseRad;  // unwrapped
};

}  // namespace response
