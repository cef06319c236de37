/*
 * Steps each stage's twiddle recurrence one offset at a time to seed the copies a sweep runs side
 * by side.
 */
#include "analysis/fft_pass.h"

namespace qel_analysis_detail {

// Needs stages, h and w set beforehand; stage r = 2, for example, fills start[3] to start[6] after
// 0, h, 2h and 3h steps.
void ComputeSweepStart(Sweep& sweep) {
    for (int r = 0; r < sweep.stages; ++r) {
        const Rotation w = makeRotation(sweep.w[r]);
        const int copies = 1 << r;
        Twiddle u = unitTwiddle();
        for (int c = 0; c < copies; ++c) {
            sweep.start[copies - 1 + c] = toComplex(u);
            if (c + 1 == copies) break;
            for (std::size_t k = 0; k < sweep.h; ++k) advance(u, w);
        }
    }
}

}  // namespace qel_analysis_detail
