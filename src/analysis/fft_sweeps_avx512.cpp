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
// and insert intrinsics as possibly uninitialised.
#pragma GCC diagnostic push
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
    static __m512d join(__m128d a, __m128d b, __m128d c, __m128d d) {
        const __m256d low = _mm256_set_m128d(b, a);
        const __m256d high = _mm256_set_m128d(d, c);
        return _mm512_insertf64x4(_mm512_castpd256_pd512(low), high, 1);
    }
    static Tw pack(const Twiddle* lanes, std::size_t stride) {
        return {join(lanes[0].re, lanes[stride].re, lanes[2 * stride].re, lanes[3 * stride].re),
                join(lanes[0].im, lanes[stride].im, lanes[2 * stride].im, lanes[3 * stride].im)};
    }
    static void butterfly(Vec& p, Vec& q, const Tw& u) {
        const __m512d swapped = _mm512_permute_pd(q, 0x55);
        const __m512d t = _mm512_add_pd(_mm512_mul_pd(q, u.re), _mm512_mul_pd(swapped, u.im));
        q = _mm512_sub_pd(p, t);
        p = _mm512_add_pd(p, t);
    }
    static Vec scaled(Vec a, double factor) { return _mm512_mul_pd(a, _mm512_set1_pd(factor)); }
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
