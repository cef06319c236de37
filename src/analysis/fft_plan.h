#pragma once
// Internal to qel_analysis: how one transform is cut into sweeps, and in which order they run.
//
// A sweep does up to three consecutive butterfly stages in one pass over the data: stages
// s .. s+R-1 (partner distance h = 2^(s-1) at the first) act on the 2^R values
// x[g + j + t*h], t = 0 .. 2^R - 1, of each group g (a multiple of the span 2^R h) and offset
// j < h, and on nothing else, so a sweep loads these values once, takes them through all R
// stages in registers and stores them once. Every butterfly keeps the operands, the operations
// and the twiddle it has in the stage-by-stage order; only the order of independent butterflies
// changes, so the result is the same to the last bit.
//
// The twiddle of a stage at offset k is the k-th value of the recurrence u = u*w from u = 1.
// Stage s+r needs it at the offsets j + c*h (c < 2^r), so a sweep runs 2^r copies of that
// stage's recurrence side by side, started at the offsets 0, h, 2h, ..., and advances every
// copy once per offset j. The start values come from running the recurrence that far; they
// are the only twiddles kept besides those of the chunk of offsets being worked on.
//
// Sweeps whose groups are short run tile by tile, so that a tile goes through all of them
// while it stays in cache: level 0 on first-level-cache tiles, level 1 on second-level-cache
// tiles, level 2 over the whole array. The start values of the later sweeps need long runs of
// the recurrence (up to n/4 steps, one after another); they are computed a few steps at a time
// during the bit reversal, which mostly waits on memory (see ChainRunner).
#include <cstddef>
#include <cstdint>

#include "analysis/fft.h"

namespace qel_analysis_detail {

constexpr int kMaxSweepStages = 3;  // 8 values and 7 running twiddles per offset
constexpr int kMaxRunning = (1 << kMaxSweepStages) - 1;
// Transforms of 2^kMaxExponent values and more are refused: 2^44 values take 256 TiB, far beyond
// the memory of any machine this program runs on.
constexpr unsigned kMaxExponent = 44;
constexpr int kMaxSweeps = 15;  // enough for kMaxExponent - 1 stages in threes
static_assert(kMaxSweeps * kMaxSweepStages >= static_cast<int>(kMaxExponent) - 1);
constexpr int kLevels = 3;

struct Sweep {
    int stages = 0;              // R, 1 .. kMaxSweepStages
    std::size_t h = 0;           // partner distance of the first stage
    Complex w[kMaxSweepStages];  // rotation of each stage
    // Start value of each running copy: entry 2^r - 1 + c is stage r's twiddle at offset c*h.
    Complex start[kMaxRunning];
};

// One run of a recurrence whose values at spacing, 2*spacing, ... are start values.
struct ChainJob {
    std::uint8_t sweep = 0;  // index of the sweep whose start values it fills
    std::uint8_t stage = 0;  // r within that sweep
    std::uint8_t shift = 0;  // log2 of the sweep's h, the spacing of the start values
    std::size_t steps = 0;   // (2^r - 1) h
};

struct FftPlan {
    unsigned m = 0;
    std::size_t n = 1;
    bool forward = true;
    double factor = 1.0;                    // 1/n, applied by the stores of the last sweep when forward
    std::size_t tile[kLevels] = {1, 1, 1};  // length each level's sweeps run on; tile[2] = n
    int levelEnd[kLevels] = {0, 0, 0};      // sweeps [levelEnd[l-1], levelEnd[l]) are level l
    Sweep sweeps[kMaxSweeps];
    ChainJob chains[kMaxSweeps * (kMaxSweepStages - 1)];  // start values still to compute
    int chainCount = 0;
    bool fusedFirst = false;  // sweeps[0] runs tile by tile inside the bit reversal
};

struct PlanShape {
    // Stages of each sweep, first to last; where the list ends (0) or would need more than
    // kMaxSweeps sweeps, the remaining stages go in threes.
    int sweepStages[kMaxSweeps] = {};
    unsigned tileBits[2] = {11, 15};  // level-0 and level-1 tiles: 32 KiB and 512 KiB
    std::size_t minGroups = 4;        // a sweep joins a level when its tile holds this many groups
};

// The shape used for 2^m values: three stages per sweep; where a sweep has fewer, it is one
// of the early ones (cheap in cache) but never the first, which runs inside the bit reversal.
PlanShape DefaultPlanShape(unsigned m);

// Describes the transform of 2^m values (1 <= m < kMaxExponent) in the given direction.
// Start values that plan.chains lists are left for the transform to compute.
void MakeFftPlan(int direction, unsigned m, const PlanShape& shape, FftPlan& plan);

}  // namespace qel_analysis_detail
