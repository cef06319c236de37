// Points from block fits, unwrapping along the sweep, peak and half-power frequencies.
#include "response/response_point.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "response/sine_fit.h"

namespace response {

namespace {

// Turns tone fits of block pairs into response points and evaluates the sweep they form.
// CombineBlocks gives a point its principal phase and no group delay; UnwrapSweep needs the points
// in sweep order, because each phase follows from the one before. FindFeatures then reads the
// gains, frequencies and flags for the peak and the half-power crossings around it. Gain and phase
// derive from h, so changing h calls for another UnwrapSweep.
constexpr double kDegrees = 180.0 / std::numbers::pi;

// Amplitude is peak and residual is rms, hence the half in the tone's power: 1 V over 0.1 V gives
// 0.5 / 0.01, about 17 dB. Zero noise returns the upper limit before the division is reached.
double SnrDb(double amplitude, double residual) {
    const double signal = amplitude * amplitude / 2.0;
    const double noise = residual * residual;
    if (signal <= 0.0) return -kMaxSnrDb;
    if (noise <= signal * std::pow(10.0, -kMaxSnrDb / 10.0)) return kMaxSnrDb;
    return 10.0 * std::log10(signal / noise);
}

}  // namespace

ResponsePoint CombineBlocks(double requestedHz, double hertz, const std::vector<BlockFits>& blocks, bool overrange) {
    ResponsePoint p;
    p.requestedHz = requestedHz;
    p.hertz = hertz;
    std::complex<double> cross;
    double refPower = 0.0, respPower = 0.0, refNoise = 0.0, respNoise = 0.0;
    for (const BlockFits& b : blocks) {
        // A starting phase shared by both fits cancels in this product, so blocks that begin
        // anywhere in the tone still add up in step.
        cross += b.response * std::conj(b.reference);
        refPower += std::norm(b.reference);
        respPower += std::norm(b.response);
        refNoise += b.referenceResidual * b.referenceResidual;
        respNoise += b.responseResidual * b.responseResidual;
    }
    // At least 1, so an empty block list gives zero amplitudes instead of 0 / 0; such a point has
    // h = 0, a gain of minus infinity and the low-signal flag.
    const double count = std::max<std::size_t>(blocks.size(), 1);
    p.h = refPower > 0.0 ? cross / refPower : std::complex<double>(0.0, 0.0);
    p.refAmplitude = std::sqrt(refPower / count);
    p.responseAmplitude = std::sqrt(respPower / count);
    const double refSnr = SnrDb(p.refAmplitude, std::sqrt(refNoise / count));
    const double respSnr = SnrDb(p.responseAmplitude, std::sqrt(respNoise / count));
    p.snrDb = std::min(refSnr, respSnr);
    if (overrange) p.flags |= kFlagOverrange;
    // One weak channel is enough to flag the point, since the ratio depends on both.
    const bool low = p.refAmplitude < kLowSignalVolts || p.responseAmplitude < kLowSignalVolts ||
                     refSnr < kLowSignalSnrDb || respSnr < kLowSignalSnrDb;
    if (low) p.flags |= kFlagLowSignal;
    p.gainDb = 20.0 * std::log10(std::abs(p.h));
    p.phaseDeg = std::arg(p.h) * kDegrees;
    return p;
}

void UnwrapSweep(std::vector<ResponsePoint>& points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        ResponsePoint& p = points[i];
        p.gainDb = 20.0 * std::log10(std::abs(p.h));
        double phase = std::arg(p.h) * kDegrees;
        // The predecessor is already unwrapped here, so turns carry on along the sweep: after
        // 170°, an argument of -175° becomes 185°.
        if (i > 0) phase += 360.0 * std::round((points[i - 1].phaseDeg - phase) / 360.0);
        p.phaseDeg = phase;
    }
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (n < 2) {
            points[i].groupDelay = 0.0;
            break;
        }
        const std::size_t a = i == 0 ? 0 : i - 1;
        const std::size_t b = i + 1 == n ? n - 1 : i + 1;
        const double dPhi = (points[b].phaseDeg - points[a].phaseDeg) / kDegrees;
        const double dOmega = 2.0 * std::numbers::pi * (points[b].hertz - points[a].hertz);
        // A phase falling by 36° over 100 Hz gives 0.628 / 628, a delay of 1 ms. Neighbours at the
        // same frequency give 0 instead of a division by zero.
        points[i].groupDelay = dOmega != 0.0 ? -dPhi / dOmega : 0.0;
    }
}

SweepFeatures FindFeatures(const std::vector<ResponsePoint>& points) {
    SweepFeatures f;
    // Indices of the usable points, in sweep order; neighbours in this list may have skipped
    // points between them. A positive frequency is needed for the logarithms below, and the finite
    // gain drops points with h = 0.
    std::vector<std::size_t> good;
    for (std::size_t i = 0; i < points.size(); ++i)
        if ((points[i].flags & kFlagLowSignal) == 0 && points[i].hertz > 0.0 && std::isfinite(points[i].gainDb))
            good.push_back(i);
    if (good.empty()) return f;
    std::size_t top = 0;  // index into good
    // The strict comparison keeps the first of equal maxima.
    for (std::size_t k = 1; k < good.size(); ++k)
        if (points[good[k]].gainDb > points[good[top]].gainDb) top = k;
    const ResponsePoint& peak = points[good[top]];
    f.hasPeak = true;
    f.peakHz = peak.hertz;
    f.peakDb = peak.gainDb;
    if (top > 0 && top + 1 < good.size()) {
        // The vertex of the parabola through three points in (log f, dB).
        const double x0 = std::log(points[good[top - 1]].hertz), y0 = points[good[top - 1]].gainDb;
        const double x1 = std::log(peak.hertz), y1 = peak.gainDb;
        const double x2 = std::log(points[good[top + 1]].hertz), y2 = points[good[top + 1]].gainDb;
        const double d01 = (y1 - y0) / (x1 - x0), d12 = (y2 - y1) / (x2 - x1);
        const double curvature = (d12 - d01) / (x2 - x0);  // half the second derivative
        // Only a parabola that opens downward has a maximum, and a vertex outside the three points
        // would be extrapolation; otherwise the measured peak stands.
        if (curvature < 0.0) {
            const double xv = 0.5 * (x0 + x1) - d01 / (2.0 * curvature);
            if (xv > x0 && xv < x2) {
                // Newton's form of the parabola: x = 0, 1, 2 with y = 0, 3, 2 has slopes 3 and -1
                // and curvature -2, so the vertex is at 1.25 with height 3.125.
                const double yv = y1 + d01 * (xv - x1) + curvature * (xv - x0) * (xv - x1);
                f.peakHz = std::exp(xv);
                f.peakDb = yv;
            }
        }
    }
    const double level = f.peakDb - kHalfPowerDb;
    const auto crossing = [&](std::size_t i, std::size_t j) {
        // Linear in |H| over log f: between points a sixth of a decade apart on a resonance's
        // flank this lands within 0.2 % where interpolating the decibels is off by 1 %.
        const ResponsePoint &a = points[good[i]], &b = points[good[j]];
        const auto magnitude = [](double db) { return std::pow(10.0, db / 20.0); };
        // Both loops below pass a pair with one gain above the level and the other at or below it,
        // so the divisor is not zero and u stays within 0 to 1.
        const double u = (magnitude(level) - magnitude(a.gainDb)) / (magnitude(b.gainDb) - magnitude(a.gainDb));
        return std::exp(std::log(a.hertz) + u * (std::log(b.hertz) - std::log(a.hertz)));
    };
    // Walks outward from the peak and stops at the first pair that spans the level, so a second
    // resonance farther out does not move the crossing. If the gain never falls that far, hasLower
    // stays false.
    for (std::size_t k = top; k > 0; --k) {
        if (points[good[k - 1]].gainDb <= level && points[good[k]].gainDb > level) {
            f.hasLower = true;
            f.lowerHz = crossing(k - 1, k);
            break;
        }
    }
    for (std::size_t k = top; k + 1 < good.size(); ++k) {
        if (points[good[k + 1]].gainDb <= level && points[good[k]].gainDb > level) {
            f.hasUpper = true;
            f.upperHz = crossing(k, k + 1);
            break;
        }
    }
    return f;
}

}  // namespace response
