#pragma once
// Sum, mean, variance (n - 1 divisor, one-pass) and standard deviation of a block.
double SampleSum(int n, const double* x);
double SampleMean(int n, const double* x);
double SampleVariance(int n, const double* x);
double SampleStdDev(int n, const double* x);
