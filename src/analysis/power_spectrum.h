#pragma once
// One-sided power spectrum of n real samples, in place.
//
// Afterwards element 2k holds k and element 2k+1 holds P[k] for k = 0 .. n/2-1:
// P[k] = 2|X[k]|^2 / (n^2 df) in V^2/Hz for df > 0 (4|X[k]|^2 / n^2 for df <= 0), and P[0]
// is the squared mean. An n that is not a power of two leaves the data untouched.
// Allocates nothing.
struct Complex;
void PowerSpectrum(int n, double* data, double df);

// PowerSpectrum, bit for bit, that also keeps each bin's complex amplitude: bins[k] (n/2
// values) is X[k] scaled so that |bins[k]|^2 = P[k], with X[k] = sum x_j e^(-2 pi i jk/n);
// bins[0] is the mean. What a cross-spectrum of two channels needs from the transforms that
// their power spectra have already run.
void PowerSpectrumWithBins(int n, double* data, double df, Complex* bins);
