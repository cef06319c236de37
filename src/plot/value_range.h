#pragma once
// The range pass over a plain array of doubles, shared by autoscale and the column reduction.

// Folds a[0..n) into lo..hi: a value below lo replaces it, one above hi replaces it, a NaN
// changes nothing (every comparison with it is false), and a NaN lo or hi stays. When nan is
// given, it is set to whether any a[i] is NaN.
void FoldRange(const double* a, int n, double& lo, double& hi, bool* nan = nullptr);
