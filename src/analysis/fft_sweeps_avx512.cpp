// The sweeps with 512-bit registers: four complex values (neighbouring offsets) per register.
// Only this file is compiled for AVX-512 (F and VL), through the target pragma below, and it is only
// called once the processor has been found to support it. The library forbids contracting a
// multiply and an add into one fused operation, so every lane rounds exactly as the baseline
// code does.
#include <cstddef>

#include "analysis/simd_level.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

// Everything with external linkage is included before the target switch, so that only this
// file's own code (all of it internal) is compiled for the wider registers.
#include <emmintrin.h>
#include <immintrin.h>

#include <limits>
#include <utility>

#include "analysis/fft_plan.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl")
// GCC 12 reports the deliberately undefined source operand inside its own 512-bit permute
// and insert intrinsics as (possibly) uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "analysis/fft_sweeps.h"

namespace qel_analysis_detail {
namespace {

struct Avx512Ops {
    static constexpr std::size_t kWidth = 4;
    using Vec = __m512d;
    struct Tw {
        __m512d re;  // [u0.re, u0.re, u1.re, u1.re, ...]
        __m512d im;  // [-u0.im, u0.im, -u1.im, u1.im, ...]
    };

    static Vec load(const Complex* p) { return _mm512_loadu_pd(&p->re); }
    static void store(Complex* p, Vec a) { _mm512_storeu_pd(&p->re, a); }
    // Ready-to-use twiddles would take 7 KiB for a chunk of 32 offsets, and the long rows of a
    // 32-offset chunk pay off here; so they are kept as plain [re, im] values (3.5 KiB) and
    // expanded at each use.
    static constexpr std::size_t kChunk = 32;
    using Stored = __m512d;  // four consecutive values, [re, im] each
    // Four consecutive offsets of each copy as [u.re, u.im]: lane 0 of re and lane 1 of im.
    struct Lanes {
        alignas(64) Complex copy[kMaxRunningTwiddles][4];
    };
    static void put(Lanes& lanes, int k, std::size_t lane, const Twiddle& u) {
        _mm_storeu_pd(&lanes.copy[k][lane].re, _mm_move_sd(u.im, u.re));
    }
    static Stored toStored(const Lanes& lanes, int k) { return _mm512_load_pd(&lanes.copy[k][0].re); }
    static Tw fromStored(const Stored& c) {
        const __m512i sign = _mm512_castpd_si512(_mm512_set_pd(0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0));
        const __m512i im = _mm512_castpd_si512(_mm512_permute_pd(c, 0xFF));
        return {_mm512_movedup_pd(c), _mm512_castsi512_pd(_mm512_xor_si512(im, sign))};
    }
    static void butterfly(Vec& p, Vec& q, const Tw& u) {
        const __m512d swapped = _mm512_permute_pd(q, 0x55);
        const __m512d t = _mm512_add_pd(_mm512_mul_pd(q, u.re), _mm512_mul_pd(swapped, u.im));
        q = _mm512_sub_pd(p, t);
        p = _mm512_add_pd(p, t);
    }
    static Vec scaled(Vec a, double factor) { return _mm512_mul_pd(a, _mm512_set1_pd(factor)); }
    // 4x4 transpose of 128-bit blocks: [a0 a1 a2 a3], [b..], [c..], [d..] become
    // [a0 b0 c0 d0], [a1 b1 c1 d1], ...; it is its own inverse.
    static void transpose(Vec& a, Vec& b, Vec& c, Vec& d) {
        const __m512d ab01 = _mm512_shuffle_f64x2(a, b, 0x44);
        const __m512d ab23 = _mm512_shuffle_f64x2(a, b, 0xEE);
        const __m512d cd01 = _mm512_shuffle_f64x2(c, d, 0x44);
        const __m512d cd23 = _mm512_shuffle_f64x2(c, d, 0xEE);
        a = _mm512_shuffle_f64x2(ab01, cd01, 0x88);
        b = _mm512_shuffle_f64x2(ab01, cd01, 0xDD);
        c = _mm512_shuffle_f64x2(ab23, cd23, 0x88);
        d = _mm512_shuffle_f64x2(ab23, cd23, 0xDD);
    }
    // Four rows of 8 values, row i at row + i*stride: v[t] = [row0[t], row1[t], row2[t], row3[t]].
    static void loadRows(const Complex* row, std::size_t stride, Vec* v) {
        for (int half = 0; half < 8; half += 4) {
            for (int i = 0; i < 4; ++i) v[half + i] = load(row + i * stride + half);
            transpose(v[half], v[half + 1], v[half + 2], v[half + 3]);
        }
    }
    static void storeRows(Complex* row, std::size_t stride, const Vec* v) {
        for (int half = 0; half < 8; half += 4) {
            Vec a = v[half], b = v[half + 1], c = v[half + 2], d = v[half + 3];
            transpose(a, b, c, d);
            store(row + half, a);
            store(row + stride + half, b);
            store(row + 2 * stride + half, c);
            store(row + 3 * stride + half, d);
        }
    }
};

}  // namespace

void RunTransformAvx512(FftPlan& plan, Complex* data) { runTransform<Avx512Ops>(plan, data); }

}  // namespace qel_analysis_detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

#else

namespace qel_analysis_detail {
void RunTransformAvx512(FftPlan&, Complex*) {}
}  // namespace qel_analysis_detail

#endif
