#pragma once
// Internal to qel_analysis: a sweep, that is up to three consecutive butterfly stages of the
// transform done in one pass over the data.
//
// Stages s .. s+R-1 (partner distance h = 2^(s-1) at the first) act on the 2^R values
// x[g + j + t*h], t = 0 .. 2^R - 1, of each group g and offset j < h, and on nothing else, so
// a sweep loads these values once, takes them through all R stages in registers and stores
// them once. Every butterfly keeps the operands, the operations and the twiddle of the
// stage-by-stage order, so the result is bit for bit the same; only the order of independent
// butterflies changes.
//
// The twiddle of a stage at offset k is the k-th value of the recurrence u = u*w from u = 1.
// Stage s+r needs it at the offsets j + c*h (c < 2^r), so a sweep runs 2^r copies of that
// stage's recurrence side by side, started at the offsets 0, h, 2h, ... (the start values come
// from running the recurrence that far), and advances every copy once per offset j. Nothing
// else is kept: no table of twiddles, only these running values and the current chunk's.
#include <cstddef>

#include "analysis/complex_ops.h"

namespace qel_analysis_detail {

constexpr int kMaxSweepStages = 3;  // 8 values and 7 running twiddles fit the 16 registers
constexpr int kMaxRunning = (1 << kMaxSweepStages) - 1;

struct Sweep {
    int stages = 0;      // R, 1 .. kMaxSweepStages
    std::size_t h = 0;   // partner distance of the first stage
    Complex w[kMaxSweepStages];  // rotation of each stage
    // Start value of each running copy: entry 2^r - 1 + c is stage r's twiddle at offset c*h.
    Complex start[kMaxRunning];
};

// Fills sweep.start by running each stage's recurrence from 1.
void ComputeSweepStart(Sweep& sweep);

template <int R, bool Scale>
void RunSweep(const Sweep& sweep, Complex* x, std::size_t len, double factor) {
    constexpr int kPoints = 1 << R;
    constexpr int kRunning = kPoints - 1;  // stage r owns entries 2^r - 1 .. 2^(r+1) - 2
    // Offsets j go in chunks of four cache lines. Each group's rows are then read a whole
    // chunk at a time, so every line is loaded once per sweep however far apart the rows lie
    // (at power-of-two distances rows would otherwise evict one another before the next
    // offset comes round). The chunk's twiddles are kept on the stack.
    constexpr std::size_t kChunk = 16;

    const std::size_t h = sweep.h;
    Rotation rotations[R];
    for (int r = 0; r < R; ++r) rotations[r] = makeRotation(sweep.w[r]);
    Twiddle running[kRunning];
    for (int k = 0; k < kRunning; ++k) running[k] = makeTwiddle(sweep.start[k].re, sweep.start[k].im);

    const std::size_t chunk = h < kChunk ? h : kChunk;
    const std::size_t span = h << R;
    Twiddle chunkTwiddles[kChunk][kRunning];

    const auto kernel = [&](Complex* base, const Twiddle* tw) {
        Cx v[kPoints];
#pragma GCC unroll 8
        for (int t = 0; t < kPoints; ++t) v[t] = load(base + t * h);
#pragma GCC unroll 3
        for (int r = 0; r < R; ++r) {
            const int dist = 1 << r;
#pragma GCC unroll 8
            for (int t = 0; t < kPoints; ++t) {
                if (t & dist) continue;
                butterfly(v[t], v[t + dist], tw[dist - 1 + (t & (dist - 1))]);
            }
        }
#pragma GCC unroll 8
        for (int t = 0; t < kPoints; ++t) {
            if constexpr (Scale) {
                store(base + t * h, scaled(v[t], factor));
            } else {
                store(base + t * h, v[t]);
            }
        }
    };

    for (std::size_t j0 = 0; j0 < h; j0 += chunk) {
        // The first group of a chunk advances the recurrences as it goes, so that their
        // latency overlaps its butterflies; the other groups reuse the chunk's twiddles.
        for (std::size_t jj = 0; jj < chunk; ++jj) {
            Twiddle* const tw = chunkTwiddles[jj];
#pragma GCC unroll 8
            for (int k = 0; k < kRunning; ++k) tw[k] = running[k];
#pragma GCC unroll 3
            for (int r = 0; r < R; ++r) {
#pragma GCC unroll 4
                for (int c = 0; c < (1 << r); ++c) advance(running[(1 << r) - 1 + c], rotations[r]);
            }
            kernel(x + j0 + jj, tw);
        }
        for (std::size_t g = span; g < len; g += span) {
            for (std::size_t jj = 0; jj < chunk; ++jj) kernel(x + g + j0 + jj, chunkTwiddles[jj]);
        }
    }
}

}  // namespace qel_analysis_detail
