#pragma once
// Internal to qel_analysis: what a transform of one size computes before it touches the data,
// kept from one call of that size to the next. An averaging run transforms the same size
// block after block; the kept values are the very numbers the first call computed (the same
// calls, the same recurrences, in the same order), so every call gives the same bits.
//
// - The split of PowerSpectrum: sin and cos of the angle advanced by repeated addition,
//   theta_i = theta_(i-1) + pi/M, for i = 1 .. M/2 (at 2^20 samples 2^18 pairs, 4 MiB).
// - The transform's plan (fft_plan.h) with every start value filled in: the stages' rotations
//   and the long runs of the twiddle recurrence that later sweeps start from.
//
// Thread rule: any thread may call these at any time (the acquisition worker and the view
// transform at once). The kept tables sit behind one mutex, held only to look up or insert,
// never while a table is computed; a table is handed out as a shared pointer to const and is
// never changed, so a caller keeps using it after it has been replaced or dropped.
// Memory: at most kKeptSizes sizes of each kind are kept, the least recently used dropped
// first (two split tables of 2^20 samples and the plans are about 10 MiB in all).
#include <cstddef>
#include <memory>
#include <vector>

#include "analysis/fft_plan.h"

namespace qel_analysis_detail {

inline constexpr std::size_t kKeptSizes = 4;

// For M complex points (n = 2M samples): M/2 pairs, sin then cos, entry i-1 for step i.
// Null for M < 2 (no split step runs).
std::shared_ptr<const std::vector<double>> SplitSinesCosines(std::size_t M);

// The plan of the default shape for 2^m values in the direction, start values filled in, if
// kept: copied into plan (chainCount 0), true. Otherwise false and plan untouched.
bool KeptPlan(int direction, unsigned m, FftPlan& plan);
// Keeps a plan whose transform has run (all chains done) for later calls of the same size.
void KeepPlan(int direction, unsigned m, const FftPlan& plan);

// Drops everything kept: the next call of every size is a first call again (benchmarks).
void ForgetTransformTables();

}  // namespace qel_analysis_detail
