// The transform: bit reversal, then the butterfly stages in sweeps of up to three stages.
//
// The stages are those of the textbook radix-2 decimation in time with one sine and cosine
// per stage and twiddles from the recurrence u = u*w; only the order in which independent
// butterflies run differs from the stage-by-stage loops (see fft_pass.h), so the output is the
// same to the last bit. The early stages only combine values less than 2^kBlockBits apart, so
// each block of that size runs all of them while it sits in the first-level cache; the
// remaining stages sweep the whole array.
#include <cmath>
#include <cstddef>
#include <limits>

#include "analysis/bit_reversal.h"
#include "analysis/fft.h"
#include "analysis/fft_pass.h"

namespace qel_analysis_detail {
namespace {

constexpr unsigned kBlockBits = 11;  // 2,048 values, 32 KiB
constexpr int kMaxSweeps = (std::numeric_limits<std::size_t>::digits + kMaxSweepStages - 1) / kMaxSweepStages + 1;

void runSweep(const Sweep& sweep, Complex* x, std::size_t len, bool scale, double factor) {
    switch (sweep.stages * 2 + (scale ? 1 : 0)) {
        case 2: RunSweep<1, false>(sweep, x, len, factor); break;
        case 3: RunSweep<1, true>(sweep, x, len, factor); break;
        case 4: RunSweep<2, false>(sweep, x, len, factor); break;
        case 5: RunSweep<2, true>(sweep, x, len, factor); break;
        case 6: RunSweep<3, false>(sweep, x, len, factor); break;
        case 7: RunSweep<3, true>(sweep, x, len, factor); break;
        default: break;
    }
}

// Splits stages first .. last (1-based) into sweeps of up to three stages, the last sweep
// no longer than the others. Returns the number of sweeps written.
int planSweeps(unsigned first, unsigned last, double phi, Sweep* out) {
    const unsigned total = last - first + 1;
    const unsigned count = (total + kMaxSweepStages - 1) / kMaxSweepStages;
    unsigned s = first;
    for (unsigned i = 0; i < count; ++i) {
        // Spread the stages evenly, longer sweeps first: 8 stages go 3, 3, 2.
        const unsigned stages = total / count + (i < total % count ? 1 : 0);
        Sweep& sweep = out[i];
        sweep.stages = static_cast<int>(stages);
        sweep.h = std::size_t{1} << (s - 1);
        for (unsigned r = 0; r < stages; ++r) {
            const double angle = phi / static_cast<double>(std::size_t{1} << (s + r - 1));
            sweep.w[r].re = std::cos(angle);
            sweep.w[r].im = std::sin(angle);
        }
        ComputeSweepStart(sweep);
        s += stages;
    }
    return static_cast<int>(count);
}

}  // namespace
}  // namespace qel_analysis_detail

void Fft(int direction, unsigned m, Complex* data) {
    using namespace qel_analysis_detail;
    // No array of 2^m values exists beyond this; refuse rather than shift out of range.
    if (m >= static_cast<unsigned>(std::numeric_limits<std::size_t>::digits) - 1) return;
    const std::size_t n = std::size_t{1} << m;
    const bool forward = (direction & 1) == 0;
    const double factor = 1.0 / static_cast<double>(n);

    BitReversePermute(data, m);

    if (m == 0) {
        if (forward) {
            data[0].re *= factor;
            data[0].im *= factor;
        }
        return;
    }

    const double phi = forward ? -3.141592653589793 : 3.141592653589793;
    const unsigned blockStages = m < kBlockBits ? m : kBlockBits;
    const std::size_t block = std::size_t{1} << blockStages;
    Sweep sweeps[kMaxSweeps];
    const int blockSweeps = planSweeps(1, blockStages, phi, sweeps);
    const int lateSweeps = blockStages < m ? planSweeps(blockStages + 1, m, phi, sweeps + blockSweeps) : 0;

    // The forward scaling rides on the stores of the very last sweep.
    for (std::size_t b = 0; b < n; b += block) {
        for (int i = 0; i < blockSweeps; ++i) {
            const bool scale = forward && lateSweeps == 0 && i + 1 == blockSweeps;
            runSweep(sweeps[i], data + b, block, scale, factor);
        }
    }
    for (int i = 0; i < lateSweeps; ++i) {
        const bool scale = forward && i + 1 == lateSweeps;
        runSweep(sweeps[blockSweeps + i], data, n, scale, factor);
    }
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
