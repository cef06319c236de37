// Sum, mean, variance and standard deviation of a block, each in its own pass over the data.
#include "analysis/statistics.h"

#include <cmath>

double SampleSum(int n, const double* x) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += x[i];
    return sum;
}

double SampleMean(int n, const double* x) { return SampleSum(n, x) / n; }

double SampleVariance(int n, const double* x) {
    if (n < 2) return 0.0;
    double s1 = 0.0;
    double s2 = 0.0;
    for (int i = 0; i < n; ++i) {
        s1 += x[i];
        s2 += x[i] * x[i];
    }
    const double mean = s1 / n;
    const double variance = (s2 - (n * mean) * mean) / (n - 1);
    // The one-pass formula cancels: for a steady signal whose value is not exactly
    // representable it can come out a few ulps below zero, and its square root would then be
    // NaN. A variance is never negative, so such a result means 0.
    return variance < 0.0 ? 0.0 : variance;
}

double SampleStdDev(int n, const double* x) { return std::sqrt(SampleVariance(n, x)); }
