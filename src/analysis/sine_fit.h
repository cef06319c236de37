#pragma once
// Least-squares fit of one sine, with an offset, to a block of samples (the four-parameter
// fit of IEEE 1241: amplitude, phase, offset and frequency), refined by Gauss-Newton steps
// from a frequency that is already close (within a fraction of a bin).
//
// The squares are weighted, sample i by weights[i]: with the window of a spectrum as the
// weights, other lines and their leakage count as little in the fit as they do in that
// spectrum, while a clean tone is still fitted exactly wherever it lies, next to DC and next to
// Nyquist included (where a spectral estimate is pulled by the tone's own mirror image).
//
// Pure function; allocates nothing.

struct SineFit {
    double bins = 0.0;       // frequency in cycles per block (bins of an n-point DFT)
    double amplitude = 0.0;  // peak amplitude
    double offset = 0.0;     // constant part
    bool converged = false;  // false: the steps did not settle; the values are the last ones
};

// Fits x[i] ~ offset + a cos(2 pi f t_i / n) + b sin(2 pi f t_i / n), t_i = i - n/2, to n >= 8
// samples, starting from f = startBins.
SineFit FitSine(int n, const double* x, const double* weights, double startBins);
