// Sum, mean, variance and standard deviation of a block, each in its own pass over the data.
#include "analysis/statistics.h"

#include <algorithm>
#include <cmath>

double SampleSum(int n, const double* x) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += x[i];
    return sum;
}

double SampleMean(int n, const double* x) { return SampleSum(n, x) / n; }

SampleSpread SpreadOf(int n, const double* x) {
    SampleSpread s;
    if (n < 1) return s;
    s.count = n;
    double sum = 0.0;
    bool steady = true;
    for (int i = 0; i < n; ++i) {
        sum += x[i];
        steady = steady && x[i] == x[0];
    }
    if (steady) {
        // The sum of n equal values need not be n times the value, and the mean from it could
        // sit an ulp off, leaving a spread of rounding where there is none.
        s.mean = x[0];
        return s;
    }
    s.mean = sum / n;
    double deviations = 0.0;
    double squares = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = x[i] - s.mean;
        deviations += d;
        squares += d * d;
    }
    // The deviations of the rounded mean add up to n times its rounding error: the mean
    // corrected by their average, and the squares about that corrected mean. Joining
    // stretches compares their means, so theirs must be right to the last digits too.
    s.mean += deviations / n;
    s.squares = squares - deviations * deviations / n;
    if (s.squares < 0.0) s.squares = 0.0;
    return s;
}

SampleSpread JoinSpread(const SampleSpread& a, const SampleSpread& b) {
    if (a.count == 0.0) return b;
    if (b.count == 0.0) return a;
    SampleSpread s;
    s.count = a.count + b.count;
    const double delta = b.mean - a.mean;
    s.mean = a.mean + delta * (b.count / s.count);
    s.squares = a.squares + b.squares + delta * delta * (a.count * b.count / s.count);
    return s;
}

double SpreadVariance(const SampleSpread& s) { return s.count < 2.0 ? 0.0 : s.squares / (s.count - 1.0); }

double SampleVariance(int n, const double* x) {
    if (n < 2) return 0.0;
    SampleSpread total;
    for (int start = 0; start < n; start += kSpreadStretch)
        total = JoinSpread(total, SpreadOf(std::min(kSpreadStretch, n - start), x + start));
    return SpreadVariance(total);
}

double SampleStdDev(int n, const double* x) { return std::sqrt(SampleVariance(n, x)); }
