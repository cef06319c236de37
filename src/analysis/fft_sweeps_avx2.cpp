// The sweeps with 256-bit registers: two complex values (neighbouring offsets) per register.
// Only this file is compiled for AVX2, through the target pragma below, and it is only
// called once the processor has been found to support it. AVX2 adds no fused multiply-add
// (that is FMA, a separate extension, and the library forbids contraction anyway), so every
// lane rounds exactly as the baseline code does.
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
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "analysis/fft_sweeps.h"

namespace qel_analysis_detail {
namespace {

struct Avx2Ops {
    static constexpr std::size_t kWidth = 2;
    using Vec = __m256d;
    struct Tw {
        __m256d re;  // [u0.re, u0.re, u1.re, u1.re]
        __m256d im;  // [-u0.im, u0.im, -u1.im, u1.im]
    };

    static Vec load(const Complex* p) { return _mm256_loadu_pd(&p->re); }
    static void store(Complex* p, Vec a) { _mm256_storeu_pd(&p->re, a); }
    // Chunk twiddles are kept ready to use: 16 offsets of 7 copies take 3.5 KiB.
    static constexpr std::size_t kChunk = 16;
    using Stored = Tw;
    struct Lanes {
        Twiddle copy[kMaxRunningTwiddles][2];
    };
    static void put(Lanes& lanes, int k, std::size_t lane, const Twiddle& u) { lanes.copy[k][lane] = u; }
    // The twiddles of two consecutive offsets.
    static Stored toStored(const Lanes& lanes, int k) {
        const Twiddle& a = lanes.copy[k][0];
        const Twiddle& b = lanes.copy[k][1];
        return {_mm256_set_m128d(b.re, a.re), _mm256_set_m128d(b.im, a.im)};
    }
    static Tw fromStored(const Stored& u) { return u; }
    static void butterfly(Vec& p, Vec& q, const Tw& u) {
        const __m256d swapped = _mm256_permute_pd(q, 0x5);
        const __m256d t = _mm256_add_pd(_mm256_mul_pd(q, u.re), _mm256_mul_pd(swapped, u.im));
        q = _mm256_sub_pd(p, t);
        p = _mm256_add_pd(p, t);
    }
    static Vec scaled(Vec a, double factor) { return _mm256_mul_pd(a, _mm256_set1_pd(factor)); }
    // Two rows of 8 values, row 0 at row and row 1 at row + stride: v[t] = [row0[t], row1[t]].
    static void loadRows(const Complex* row, std::size_t stride, Vec* v) {
        for (int t = 0; t < 8; t += 2) {
            const __m256d a = load(row + t);           // [row0[t], row0[t+1]]
            const __m256d b = load(row + stride + t);  // [row1[t], row1[t+1]]
            v[t] = _mm256_permute2f128_pd(a, b, 0x20);
            v[t + 1] = _mm256_permute2f128_pd(a, b, 0x31);
        }
    }
    static void storeRows(Complex* row, std::size_t stride, const Vec* v) {
        for (int t = 0; t < 8; t += 2) {
            store(row + t, _mm256_permute2f128_pd(v[t], v[t + 1], 0x20));
            store(row + stride + t, _mm256_permute2f128_pd(v[t], v[t + 1], 0x31));
        }
    }
};

}  // namespace

void RunTransformAvx2(FftPlan& plan, Complex* data) { runTransform<Avx2Ops>(plan, data); }

}  // namespace qel_analysis_detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

namespace qel_analysis_detail {
void RunTransformAvx2(FftPlan&, Complex*) {}
}  // namespace qel_analysis_detail

#endif
