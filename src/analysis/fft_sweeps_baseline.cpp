// The sweeps with baseline registers (SSE2 on x86-64): one complex value per register.
#include "analysis/fft_sweeps.h"
#include "analysis/simd_level.h"

namespace qel_analysis_detail {

void RunTransformBaseline(FftPlan& plan, Complex* data) { runTransform<NarrowOps>(plan, data); }

}  // namespace qel_analysis_detail
