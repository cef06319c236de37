#pragma once
// Sum, mean, variance (n - 1 divisor) and standard deviation of a block.
//
// The variance is taken from the deviations from the mean, stretch by stretch (two passes over
// each stretch of kSpreadStretch samples, stretches joined by the pairwise update), never from
// the sum of squares: that one-pass formula cancels catastrophically for a small spread on a
// large level (0.2 mV of noise on 9.9 V loses four of its digits) and can go below zero.
#include <cstddef>

double SampleSum(int n, const double* x);
double SampleMean(int n, const double* x);
double SampleVariance(int n, const double* x);
double SampleStdDev(int n, const double* x);

// The spread of some samples: their count, mean and sum of squared deviations from that mean.
struct SampleSpread {
    double count = 0.0;
    double mean = 0.0;
    double squares = 0.0;  // sum of (x - mean)^2
};

// Samples per stretch. SampleVariance(n, x) is, bit for bit, the stretches [0, 4096),
// [4096, 8192), ... each measured by SpreadOf and joined left to right by JoinSpread; a
// caller that keeps the full stretches of a block can so give the variance of any prefix of
// it without another pass over the whole block (display/block_statistics_cache.h).
inline constexpr int kSpreadStretch = 4096;

// The spread of n >= 1 samples: mean from their sum, then the sum of squared deviations with
// the rounding of that mean corrected (Sum d^2 - (Sum d)^2 / n). Samples that are all equal
// have exactly no spread.
SampleSpread SpreadOf(int n, const double* x);
// The spread of two sets of samples together (the pairwise update of Chan, Golub and LeVeque).
SampleSpread JoinSpread(const SampleSpread& a, const SampleSpread& b);
// The variance (n - 1 divisor) of a spread; 0 below two samples.
double SpreadVariance(const SampleSpread& s);
