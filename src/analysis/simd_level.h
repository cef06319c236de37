#pragma once
// Internal to qel_analysis: the register widths the sweeps are compiled for, and which of them
// this processor runs. Every level gives the same bits (fft_sweeps.h); wider ones are faster.
#include "analysis/fft.h"
#include "analysis/fft_plan.h"

namespace qel_analysis_detail {

enum class SimdLevel {
    kBaseline,  // SSE2: every x86-64 (or plain C++ elsewhere), one complex value per register
    kAvx2,      // 256-bit registers, two complex values
    kAvx512,    // 512-bit registers, four complex values
};

bool SimdLevelSupported(SimdLevel level);
SimdLevel BestSimdLevel();

// The transform of plan over data (in natural order) with the given level's registers; the
// level must be supported. The plan's remaining start values are filled in on the way.
void RunTransformBaseline(FftPlan& plan, Complex* data);
void RunTransformAvx2(FftPlan& plan, Complex* data);
void RunTransformAvx512(FftPlan& plan, Complex* data);

// Fft with a chosen level and plan shape, for tests and benchmarks that compare them.
void FftWith(SimdLevel level, const PlanShape& shape, int direction, unsigned m, Complex* data);
// Runs a plan made by MakeFftPlan (or kept from an earlier run) over data; fills in the start
// values its chains list.
void RunPlan(SimdLevel level, FftPlan& plan, Complex* data);

}  // namespace qel_analysis_detail
