#pragma once
// The cross-spectrum of two channels, its averaging, and what follows from it: the transfer
// function H1 and the coherence.
//
// Convention (SciPy's csd): Pxy[k] = conj(X[k]) Y[k] with x the first channel and y the
// second, scaled like the power spectra (one-sided density, V^2/Hz), so Pxx[k] is the power
// spectrum of x. From the averages:
//   H1[k]       = Pxy[k] / Pxx[k]
//   gamma^2[k]  = |Pxy[k]|^2 / (Pxx[k] Pyy[k])
// With a single block gamma^2 is 1 in every bin whatever the signals: it only means something
// from two averages on.
#include "analysis/fft.h"

// How the cross-spectrum is averaged over the blocks of a run: as the power spectra are, the
// running mean or S += (P - S) / min(k, B). (The largest value of a complex number has no
// meaning, so there is no peak hold here.)
enum class CrossAveraging : int { kLinear = 0, kExponential = 1 };

// Folds the cross-spectrum of one block pair, conj(x[k]) y[k] for the amplitudes that
// WindowedPowerSpectrumWithBins kept, into the average (re, im), bins 0 .. count - 1. `block`
// counts the run's blocks from 0 (block 0 replaces whatever the average held); `timeConstant`
// is B for the exponential mode.
void FoldCrossSpectrum(CrossAveraging mode, int block, int timeConstant, const Complex* x, const Complex* y, double* re,
                       double* im, int count);

// H1 = Pxy / Pxx in one bin: gain in dB (20 log10 |H1|) and phase in degrees (-180, 180].
// A bin without power in x (Pxx = 0) gives NaN for both.
struct TransferValue {
    double gainDb;
    double phaseDeg;
};
TransferValue TransferAt(double pxx, double pxyRe, double pxyIm);

// gamma^2 = |Pxy|^2 / (Pxx Pyy) in one bin, NaN where either power is 0. Rounding can take
// it a few ulps past 1; it is clamped to 1.
double CoherenceAt(double pxx, double pyy, double pxyRe, double pxyIm);
