#pragma once
// Internal to qel_analysis: running a whole FftPlan (see fft_plan.h) with a given set of
// register operations. Included by one source file per instruction set, each of which
// supplies its wide operations (several complex values per register, neighbouring offsets j
// in neighbouring lanes); the narrow ones (one value per register) serve sweeps whose partner
// distance is shorter than a wide register. Internal linkage, as in complex_ops.h.
#include <cstddef>

#include "analysis/bit_reversal.h"
#include "analysis/complex_ops.h"
#include "analysis/fft_plan.h"

namespace qel_analysis_detail {
namespace {

static_assert(kMaxRunningTwiddles == kMaxRunning);

// Offsets j go in chunks (Ops::kChunk of them, several cache lines of each row). A group's
// rows are then read a chunk at a time, in runs long enough for the memory system to stream,
// and every line is loaded once per sweep however far apart the rows lie (at power-of-two
// distances rows would otherwise evict one another before the next offset comes round). The
// chunk's twiddles are computed once, by the first group, and kept on the stack for the
// others, in the form Ops::Stored: ready to use where that fits in a few KiB, as plain
// values (expanded at each use) where it would not.

// Runs the plan's chain jobs (the start values of the later sweeps) a few steps per
// call of step(), so that these long serial runs of the recurrence overlap other work instead
// of adding their full latency to the transform. The jobs are independent and advance side by
// side, each by its share, so that all of them end together after the expected calls.
class ChainRunner {
public:
    ChainRunner(FftPlan& plan, std::size_t calls) : m_plan(plan) {
        for (int k = 0; k < plan.chainCount; ++k) {
            m_state[k].u = Complex{1.0, 0.0};
            m_state[k].done = 0;
            m_state[k].perCall = (plan.chains[k].steps + calls) / (calls + 1);
        }
    }
    void step() {
        for (int k = 0; k < m_plan.chainCount; ++k) run(k, m_state[k].perCall);
    }
    void finish() {
        for (int k = 0; k < m_plan.chainCount; ++k) run(k, m_plan.chains[k].steps);
    }

private:
    struct State {
        Complex u;
        std::size_t done;     // steps taken
        std::size_t perCall;  // steps per call of step()
    };

    void run(int k, std::size_t budget) {
        const ChainJob& job = m_plan.chains[k];
        State& state = m_state[k];
        Sweep& sweep = m_plan.sweeps[job.sweep];
        const Complex w = sweep.w[job.stage];
        Complex u = state.u;  // in registers for the whole run
        std::size_t done = state.done;
        const std::size_t mask = sweep.h - 1;  // h is a power of two: no divisions here
        while (budget > 0 && done < job.steps) {
            // Up to the next start value: the values at sweep.h, 2 sweep.h, ... are recorded.
            const std::size_t toRecord = sweep.h - (done & mask);
            const std::size_t steps = toRecord < budget ? toRecord : budget;
            for (std::size_t i = 0; i < steps; ++i) advancePlain(u, w);
            done += steps;
            budget -= steps;
            if ((done & mask) == 0) sweep.start[(std::size_t{1} << job.stage) - 1 + (done >> job.shift)] = u;
        }
        state.u = u;
        state.done = done;
    }

    FftPlan& m_plan;
    State m_state[sizeof(FftPlan::chains) / sizeof(ChainJob)];
};

// The R stages of one sweep on the 2^R values in v; tw holds the running twiddles of the
// offset (entry 2^r - 1 + c for stage r at offset j + c*h).
template <class Ops, int R>
inline void butterflies(typename Ops::Vec* v, const typename Ops::Tw* tw) {
    constexpr int kPoints = 1 << R;
#pragma GCC unroll 3
    for (int r = 0; r < R; ++r) {
        const int dist = 1 << r;
#pragma GCC unroll 8
        for (int t = 0; t < kPoints; ++t) {
            if (t & dist) continue;
            Ops::butterfly(v[t], v[t + dist], tw[dist - 1 + (t & (dist - 1))]);
        }
    }
}

// The same on the values base[t*h], t < 2^R, in place.
template <class Ops, int R, bool Scale>
inline void sweepKernel(Complex* base, std::size_t h, const typename Ops::Tw* tw, double factor) {
    constexpr int kPoints = 1 << R;
    typename Ops::Vec v[kPoints];
#pragma GCC unroll 8
    for (int t = 0; t < kPoints; ++t) v[t] = Ops::load(base + t * h);
    butterflies<Ops, R>(v, tw);
#pragma GCC unroll 8
    for (int t = 0; t < kPoints; ++t) {
        if constexpr (Scale) {
            Ops::store(base + t * h, Ops::scaled(v[t], factor));
        } else {
            Ops::store(base + t * h, v[t]);
        }
    }
}

// One sweep over x[0 .. len), len a multiple of the span h * 2^R. Not inlined: its chunk of
// twiddles then occupies the stack only while it runs.
template <class Ops, int R, bool Scale>
[[gnu::noinline]] void runSweep(const Sweep& sweep, Complex* x, std::size_t len, double factor) {
    constexpr int kRunning = (1 << R) - 1;  // stage r owns entries 2^r - 1 .. 2^(r+1) - 2
    constexpr std::size_t kWidth = Ops::kWidth;
    using Tw = typename Ops::Tw;

    const std::size_t h = sweep.h;  // a multiple of kWidth
    Rotation rotations[R];
    for (int r = 0; r < R; ++r) rotations[r] = makeRotation(sweep.w[r]);
    Twiddle running[kRunning];
    for (int k = 0; k < kRunning; ++k) running[k] = makeTwiddle(sweep.start[k]);

    constexpr std::size_t kChunk = Ops::kChunk;
    const std::size_t chunk = h < kChunk ? h : kChunk;
    const std::size_t span = h << R;
    alignas(64) typename Ops::Stored chunkTwiddles[kChunk / kWidth][kRunning];

    for (std::size_t j0 = 0; j0 < h; j0 += chunk) {
        // The first group of a chunk advances the recurrences as it goes, so that their
        // latency overlaps its butterflies; the other groups reuse the chunk's twiddles.
        for (std::size_t jj = 0; jj < chunk; jj += kWidth) {
            typename Ops::Lanes lanes;  // kWidth consecutive offsets of each copy
#pragma GCC unroll 4
            for (std::size_t lane = 0; lane < kWidth; ++lane) {
#pragma GCC unroll 8
                for (int k = 0; k < kRunning; ++k) Ops::put(lanes, k, lane, running[k]);
#pragma GCC unroll 3
                for (int r = 0; r < R; ++r) {
#pragma GCC unroll 4
                    for (int c = 0; c < (1 << r); ++c) advance(running[(1 << r) - 1 + c], rotations[r]);
                }
            }
            typename Ops::Stored* const stored = chunkTwiddles[jj / kWidth];
            Tw tw[kRunning];
#pragma GCC unroll 8
            for (int k = 0; k < kRunning; ++k) {
                stored[k] = Ops::toStored(lanes, k);
                tw[k] = Ops::fromStored(stored[k]);
            }
            sweepKernel<Ops, R, Scale>(x + j0 + jj, h, tw, factor);
        }
        for (std::size_t g = span; g < len; g += span) {
            for (std::size_t jj = 0; jj < chunk; jj += kWidth) {
                const typename Ops::Stored* const stored = chunkTwiddles[jj / kWidth];
                Tw tw[kRunning];
#pragma GCC unroll 8
                for (int k = 0; k < kRunning; ++k) tw[k] = Ops::fromStored(stored[k]);
                sweepKernel<Ops, R, Scale>(x + g + j0 + jj, h, tw, factor);
            }
        }
    }
}

template <class Ops>
void runSweepWith(const Sweep& sweep, Complex* x, std::size_t len, bool scale, double factor) {
    switch (sweep.stages * 2 + (scale ? 1 : 0)) {
        case 2:
            runSweep<Ops, 1, false>(sweep, x, len, factor);
            break;
        case 3:
            runSweep<Ops, 1, true>(sweep, x, len, factor);
            break;
        case 4:
            runSweep<Ops, 2, false>(sweep, x, len, factor);
            break;
        case 5:
            runSweep<Ops, 2, true>(sweep, x, len, factor);
            break;
        case 6:
            runSweep<Ops, 3, false>(sweep, x, len, factor);
            break;
        case 7:
            runSweep<Ops, 3, true>(sweep, x, len, factor);
            break;
        default:
            break;
    }
}

template <class WideOps>
void runOneSweep(const Sweep& sweep, Complex* x, std::size_t len, bool scale, double factor) {
    if (sweep.h % WideOps::kWidth == 0) {
        runSweepWith<WideOps>(sweep, x, len, scale, factor);
    } else {
        runSweepWith<NarrowOps>(sweep, x, len, scale, factor);
    }
}

// The bit reversal with the first sweep (stages 1-3; one row of a tile, 8 consecutive values,
// is one group) done on each tile while it is in cache, and the chain jobs advanced alongside,
// since the permutation waits on memory most of the time. Ops::kWidth rows go through the
// stages together, transposed so that each register holds the same value of every row.
// Not inlined, so that its frame and that of the sweeps are never on the stack together.
template <class Ops>
[[gnu::noinline]] void permuteWithFirstSweep(FftPlan& plan, Complex* data) {
    constexpr std::size_t kRows = Ops::kWidth;
    static_assert(kTile % kRows == 0 && kTile == 8, "a tile row must be one group of three stages");
    const Sweep& first = plan.sweeps[0];
    typename Ops::Tw tw[kMaxRunning];
    for (int k = 0; k < kMaxRunning; ++k) {
        typename Ops::Lanes same;
        for (std::size_t lane = 0; lane < kRows; ++lane) Ops::put(same, k, lane, makeTwiddle(first.start[k]));
        tw[k] = Ops::fromStored(Ops::toStored(same, k));
    }
    // One step of the chain jobs per tile: often enough to spread them over the whole
    // permutation, rarely enough that walking the job list costs nothing.
    const std::size_t tiles = (std::size_t{1} << (plan.m - 2 * kTileBits)) + 1;
    ChainRunner chains(plan, tiles);
    const auto rows = [&](Complex* tile, std::size_t rowStride) {
        for (std::size_t a = 0; a < kTile; a += kRows) {
            typename Ops::Vec v[8];
            Ops::loadRows(tile + a * rowStride, rowStride, v);
            butterflies<Ops, 3>(v, tw);
            Ops::storeRows(tile + a * rowStride, rowStride, v);
        }
        chains.step();
    };
    BitReverseTiled(data, plan.m, [&](Complex* tileA, Complex* tileB, std::size_t rowStride) {
        rows(tileA, rowStride);
        if (tileB != nullptr) rows(tileB, rowStride);
    });
    chains.finish();
}

// Without the fused permutation (short transforms) the chain jobs simply run to the end.
[[gnu::noinline]] void finishChains(FftPlan& plan) { ChainRunner(plan, 0).finish(); }

// The whole transform of plan over data, in natural order; fills in the plan's remaining
// start values on the way.
template <class WideOps>
void runTransform(FftPlan& plan, Complex* data) {
    int firstSweep = 0;
    if (plan.fusedFirst) {
        permuteWithFirstSweep<WideOps>(plan, data);
        firstSweep = 1;
    } else {
        BitReversePermute(data, plan.m);
        finishChains(plan);
    }

    const int last = plan.levelEnd[2] - 1;
    for (std::size_t t1 = 0; t1 < plan.n; t1 += plan.tile[1]) {
        for (std::size_t t0 = t1; t0 < t1 + plan.tile[1]; t0 += plan.tile[0]) {
            for (int i = firstSweep; i < plan.levelEnd[0]; ++i) {
                runOneSweep<WideOps>(plan.sweeps[i], data + t0, plan.tile[0], plan.forward && i == last,
                                     plan.factor);
            }
        }
        for (int i = plan.levelEnd[0] > firstSweep ? plan.levelEnd[0] : firstSweep; i < plan.levelEnd[1];
             ++i) {
            runOneSweep<WideOps>(plan.sweeps[i], data + t1, plan.tile[1], plan.forward && i == last,
                                 plan.factor);
        }
    }
    for (int i = plan.levelEnd[1] > firstSweep ? plan.levelEnd[1] : firstSweep; i < plan.levelEnd[2]; ++i) {
        runOneSweep<WideOps>(plan.sweeps[i], data, plan.n, plan.forward && i == last, plan.factor);
    }
}

}  // namespace
}  // namespace qel_analysis_detail
