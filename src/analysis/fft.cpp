// The transform: bit reversal, then the butterfly stages in sweeps (fft_plan.h), run with the
// widest registers this processor has. Every register width gives the same bits.
#include "analysis/fft.h"

#include <cstddef>

#include "analysis/fft_plan.h"
#include "analysis/simd_level.h"
#include "analysis/transform_tables.h"

namespace qel_analysis_detail {

void FftWith(SimdLevel level, const PlanShape& shape, int direction, unsigned m, Complex* data) {
    // No array of 2^m values exists this far; refuse rather than shift out of range.
    if (m >= kMaxExponent) return;

    if (m == 0) {
        // A single value: the forward scaling is by 1/1, still done as a multiply.
        if ((direction & 1) == 0) {
            data[0].re *= 1.0;
            data[0].im *= 1.0;
        }
        return;
    }

    FftPlan plan;
    MakeFftPlan(direction, m, shape, plan);
    RunPlan(level, plan, data);
}

void RunPlan(SimdLevel level, FftPlan& plan, Complex* data) {
    switch (level) {
        case SimdLevel::kAvx512:
            RunTransformAvx512(plan, data);
            break;
        case SimdLevel::kAvx2:
            RunTransformAvx2(plan, data);
            break;
        case SimdLevel::kBaseline:
            RunTransformBaseline(plan, data);
            break;
    }
}

}  // namespace qel_analysis_detail

void Fft(int direction, unsigned m, Complex* data) {
    using namespace qel_analysis_detail;
    if (m >= kMaxExponent) return;
    if (m == 0) {
        FftWith(BestSimdLevel(), DefaultPlanShape(m), direction, m, data);
        return;
    }
    // The plan of a size already transformed comes with its start values: the long runs of
    // the twiddle recurrence are not made again (transform_tables.h).
    FftPlan plan;
    if (KeptPlan(direction, m, plan)) {
        RunPlan(BestSimdLevel(), plan, data);
        return;
    }
    MakeFftPlan(direction, m, DefaultPlanShape(m), plan);
    RunPlan(BestSimdLevel(), plan, data);
    KeepPlan(direction, m, plan);
}

double IntPower(double x, int e) {
    double r = 1.0;
    unsigned c = e < 0 ? 0u - static_cast<unsigned>(e) : static_cast<unsigned>(e);
    for (;;) {
        if (c & 1u) r *= x;
        c /= 2;
        if (c == 0) break;
        x *= x;
    }
    return e < 0 ? 1.0 / r : r;
}
