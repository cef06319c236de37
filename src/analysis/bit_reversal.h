#pragma once
// Internal to qel_analysis: the bit-reversal permutation that opens the transform.
#include "analysis/fft.h"

namespace qel_analysis_detail {

// Swaps data[i] and data[rev(i)] for every i < rev(i), where rev reverses the low m bits.
void BitReversePermute(Complex* data, unsigned m);

}  // namespace qel_analysis_detail
