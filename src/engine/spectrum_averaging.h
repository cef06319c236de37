#pragma once
// How the worker folds each block's spectrum into the record's spectrum.
#include <string_view>

enum class AveragingMode : int {
    kLinear = 0,       // the running mean over the blocks of the run
    kExponential = 1,  // S += (P - S) / min(k, B) for block k = 1, 2, ... and time constant B
    kPeakHold = 2,     // the largest value each bin has had in the run
};
inline constexpr int kAveragingModeCount = 3;

// "Linear", "Exponential", "Peak hold".
const char* AveragingName(AveragingMode mode);
// "linear", "exponential", "peak-hold": the words of the command line.
const char* AveragingKey(AveragingMode mode);
// The mode for a key (case-insensitive); false for anything else, mode untouched.
bool AveragingFromKey(std::string_view key, AveragingMode& mode);
// The mode for a stored number; false when the number names no mode.
bool AveragingFromInt(int value, AveragingMode& mode);

// Folds one block's spectrum into `average`, bins 0 .. bins - 1. `blockSpectrum` is in
// PowerSpectrum's layout (the power of bin k at element 2k + 1); `block` counts the run's
// blocks from 0; `timeConstant` is B (1 or more) for the exponential mode. The first block of
// a run replaces whatever `average` held, in every mode. The linear mode computes
// (block * S + P) / (block + 1), to the bit what the worker has always computed.
void FoldSpectrum(AveragingMode mode, int block, int timeConstant, const double* blockSpectrum, double* average,
                  int bins);
