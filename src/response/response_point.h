#pragma once
// One measured point of a frequency response, and how it is measured from a block pair.
#include <complex>
#include <cstddef>
#include <vector>

namespace response {

// Flags of a point, OR-ed; 0 is a good point.
inline constexpr int kFlagOverrange = 1;  // a sample of the point's blocks was beyond ±32,760
inline constexpr int kFlagLowSignal = 2;  // a channel's tone too small to trust (below)

// A channel's tone is too small to trust when its fitted amplitude is below 1 mV peak (about
// three steps of the converter, five times the box's input noise) or its fit leaves less than
// 20 dB between tone and residual (the phase is then uncertain by more than a few degrees
// in a short block).
inline constexpr double kLowSignalVolts = 1e-3;
inline constexpr double kLowSignalSnrDb = 20.0;

struct ResponsePoint {
    double requestedHz = 0.0;
    double hertz = 0.0;               // actual generator frequency
    std::complex<double> h;           // response / reference, calibrated when a calibration applies
    double gainDb = 0.0;              // 20·log10|H|
    double phaseDeg = 0.0;            // arg H, unwrapped along the sweep (UnwrapSweep)
    double groupDelay = 0.0;          // s, −dφ/dω from the neighbours (UnwrapSweep)
    double refAmplitude = 0.0;        // V peak
    double responseAmplitude = 0.0;   // V peak
    double snrDb = 0.0;               // the worse channel's
    int flags = 0;
};

// One block pair's fits, folded into a point: H = Σ R·conj(X) / Σ |X|², which for one block is
// R / X and for several blocks (each starting at its own phase of the tone) averages the
// ratio weighted by the reference's power. Amplitudes are the blocks' rms-mean; the SNR of each
// channel is its tone power over its mean residual power.
struct BlockFits {
    std::complex<double> reference, response;
    double referenceResidual = 0.0, responseResidual = 0.0;  // V rms
};
ResponsePoint CombineBlocks(double requestedHz, double hertz, const std::vector<BlockFits>& blocks, bool overrange);

// Sets gainDb, phaseDeg (unwrapped: each point's phase is the one nearest to its predecessor's,
// the first one in (−180°, 180°]) and groupDelay (central differences of φ over ω between the
// neighbours, one-sided at both ends; 0 for a sweep of one point) from h.
void UnwrapSweep(std::vector<ResponsePoint>& points);

// Half power: 3.0103 dB below the peak.
inline constexpr double kHalfPowerDb = 3.0102999566398120;

struct SweepFeatures {
    bool hasPeak = false;
    double peakHz = 0.0, peakDb = 0.0;  // the largest gain, refined by a parabola through it
                                        // and its neighbours in (log f, dB)
    // Where the gain crosses peak − 3.0103 dB, by linear interpolation of |H| over log f between
    // the two points around each crossing; below and above the peak, when the sweep has them.
    bool hasLower = false, hasUpper = false;
    double lowerHz = 0.0, upperHz = 0.0;
};
// Points flagged as low signal do not count for the peak, nor for a crossing.
SweepFeatures FindFeatures(const std::vector<ResponsePoint>& points);

}  // namespace response
