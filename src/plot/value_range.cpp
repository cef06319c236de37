// See value_range.h. Memory-bound on long arrays: a million points are read once, packed.
#include "plot/value_range.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void FoldRange(const double* a, int n, double& lo, double& hi, bool* nan) {
    int i = 0;
    bool anyNan = false;
#if defined(__SSE2__)
    // minpd/maxpd give their second operand when either is NaN: min(v, lo) keeps lo for a NaN
    // v, and a NaN lo stays, exactly as the comparisons below. Two pairs of accumulators keep
    // the dependency chains short; unordered comparisons collect the NaNs on the side.
    __m128d lo0 = _mm_set1_pd(lo), lo1 = lo0, hi0 = _mm_set1_pd(hi), hi1 = hi0;
    __m128d nans = _mm_setzero_pd();
    for (; i + 4 <= n; i += 4) {
        const __m128d v0 = _mm_loadu_pd(a + i);
        const __m128d v1 = _mm_loadu_pd(a + i + 2);
        lo0 = _mm_min_pd(v0, lo0);
        hi0 = _mm_max_pd(v0, hi0);
        lo1 = _mm_min_pd(v1, lo1);
        hi1 = _mm_max_pd(v1, hi1);
        nans = _mm_or_pd(nans, _mm_or_pd(_mm_cmpunord_pd(v0, v0), _mm_cmpunord_pd(v1, v1)));
    }
    double lanes[8];
    _mm_storeu_pd(lanes, lo0);
    _mm_storeu_pd(lanes + 2, lo1);
    _mm_storeu_pd(lanes + 4, hi0);
    _mm_storeu_pd(lanes + 6, hi1);
    for (int k = 0; k < 4; ++k) lo = lanes[k] < lo ? lanes[k] : lo;
    for (int k = 4; k < 8; ++k) hi = lanes[k] > hi ? lanes[k] : hi;
    anyNan = _mm_movemask_pd(nans) != 0;
#endif
    double l = lo, h = hi;
    for (; i < n; ++i) {
        anyNan = anyNan || a[i] != a[i];
        l = a[i] < l ? a[i] : l;
        h = a[i] > h ? a[i] : h;
    }
    lo = l;
    hi = h;
    if (nan) *nan = anyNan;
}
