#include "analysis/fft_plan.h"

#include <bit>
#include <cmath>

#include "analysis/bit_reversal.h"
#include "analysis/complex_ops.h"

namespace qel_analysis_detail {
namespace {

// Fills the start values of stage r of a sweep: the recurrence at offsets c*h, c < 2^r.
void computeStart(Sweep& sweep, int r) {
    const int copies = 1 << r;
    Complex u{1.0, 0.0};
    for (int c = 0; c < copies; ++c) {
        sweep.start[copies - 1 + c] = u;
        if (c + 1 == copies) break;
        for (std::size_t k = 0; k < sweep.h; ++k) advancePlain(u, sweep.w[r]);
    }
}

std::size_t spanOf(const Sweep& sweep) { return sweep.h << sweep.stages; }

}  // namespace

PlanShape DefaultPlanShape(unsigned m) {
    PlanShape shape;
    const unsigned count = (m + kMaxSweepStages - 1) / kMaxSweepStages;
    unsigned shortOnes = count * kMaxSweepStages - m;  // sweeps of one stage less
    for (unsigned i = 0; i < count; ++i) {
        const bool isShort = shortOnes > 0 && (i > 0 || m < kMinTiledBits);
        shape.sweepStages[i] = kMaxSweepStages - (isShort ? 1 : 0);
        if (isShort) --shortOnes;
    }
    return shape;
}

void MakeFftPlan(int direction, unsigned m, const PlanShape& shape, FftPlan& plan) {
    plan.m = m;
    plan.n = std::size_t{1} << m;
    plan.forward = (direction & 1) == 0;
    plan.factor = 1.0 / static_cast<double>(plan.n);
    const double phi = plan.forward ? -3.141592653589793 : 3.141592653589793;

    // Each tile of a level is a whole number of tiles of the level below.
    std::size_t below = 1;
    for (int l = 0; l < 2; ++l) {
        const unsigned bits = shape.tileBits[l] < m ? shape.tileBits[l] : m;
        const std::size_t tile = std::size_t{1} << bits;
        plan.tile[l] = tile > below ? tile : below;
        below = plan.tile[l];
    }
    plan.tile[2] = plan.n;

    int count = 0;
    unsigned s = 1;
    while (s <= m) {
        const int remaining = static_cast<int>(m - s + 1);
        const int slotsAfter = kMaxSweeps - count - 1;
        int stages = shape.sweepStages[count] > 0 ? shape.sweepStages[count] : kMaxSweepStages;
        if (stages > kMaxSweepStages) stages = kMaxSweepStages;
        if (stages < remaining - kMaxSweepStages * slotsAfter)
            stages = remaining - kMaxSweepStages * slotsAfter;
        if (stages > remaining) stages = remaining;
        Sweep& sweep = plan.sweeps[count++];
        sweep.stages = stages;
        sweep.h = std::size_t{1} << (s - 1);
        for (int r = 0; r < stages; ++r) {
            // One sine and one cosine per stage, of the same angle as the plain loops use.
            const double angle = phi / static_cast<double>(std::size_t{1} << (s + r - 1));
            sweep.w[r].re = std::cos(angle);
            sweep.w[r].im = std::sin(angle);
        }
        s += static_cast<unsigned>(stages);
    }

    // Levels: the smallest tile that holds enough groups of the sweep (or all of the data).
    int i = 0;
    for (int l = 0; l < 2; ++l) {
        while (i < count &&
               (spanOf(plan.sweeps[i]) * shape.minGroups <= plan.tile[l] || plan.tile[l] == plan.n)) {
            ++i;
        }
        plan.levelEnd[l] = i;
    }
    plan.levelEnd[2] = count;

    plan.fusedFirst = m >= kMinTiledBits && count > 0 && plan.sweeps[0].stages == static_cast<int>(kTileBits);

    plan.chainCount = 0;
    for (int k = 0; k < count; ++k) {
        Sweep& sweep = plan.sweeps[k];
        sweep.start[0] = Complex{1.0, 0.0};
        for (int r = 1; r < sweep.stages; ++r) {
            // With the permutation fused to the first sweep, every later sweep's start values
            // are computed while the permutation waits on memory; otherwise (short
            // transforms) right here.
            if (!plan.fusedFirst || k == 0) {
                computeStart(sweep, r);
            } else {
                for (int c = 0; c < (1 << r); ++c) sweep.start[(1 << r) - 1 + c] = Complex{1.0, 0.0};
                plan.chains[plan.chainCount++] =
                    ChainJob{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(r),
                             static_cast<std::uint8_t>(std::countr_zero(sweep.h)),
                             ((std::size_t{1} << r) - 1) * sweep.h};
            }
        }
    }
}

}  // namespace qel_analysis_detail
