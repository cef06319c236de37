#pragma once
// Internal to qel_analysis: one complex value in a register, and the three operations the
// transform is made of (butterfly, twiddle advance, scaling), each rounding exactly as the
// plain two-double formulas do, so that the fast transform gives the same bits as the
// straightforward one.
//
// A twiddle is held as two registers: re = [u.re, u.re] and im = [-u.im, u.im]. Then
// q*u = q*re + swap(q)*im lane by lane, where lane 0 is q.re*u.re + q.im*(-u.im), which is
// exactly q.re*u.re - q.im*u.im (x - y is x + (-y) in IEEE arithmetic and negation commutes
// with rounding to nearest), and lane 1 is q.im*u.re + q.re*u.im. Only SSE2, part of every
// x86-64, is used; anything wider would need a newer machine, and FMA would change the last
// bits, which is why the library is built with -ffp-contract=off.
#include "analysis/fft.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qel_analysis_detail {

#if defined(__SSE2__)

struct Cx {
    __m128d v;  // [re, im]
};
struct Twiddle {
    __m128d re;  // [u.re, u.re]
    __m128d im;  // [-u.im, u.im]
};
// The stage rotation w in the form that advances a Twiddle: u' = u*w.
struct Rotation {
    __m128d wre;     // [w.re, w.re]
    __m128d wimPos;  // [w.im, -w.im]
    __m128d wimNeg;  // [-w.im, w.im]
};

inline Cx load(const Complex* p) { return {_mm_loadu_pd(&p->re)}; }
inline void store(Complex* p, Cx a) { _mm_storeu_pd(&p->re, a.v); }

inline Twiddle makeTwiddle(double re, double im) {
    return {_mm_set1_pd(re), _mm_set_pd(im, -im)};
}
inline Twiddle unitTwiddle() { return makeTwiddle(1.0, 0.0); }
inline Rotation makeRotation(Complex w) {
    return {_mm_set1_pd(w.re), _mm_set_pd(-w.im, w.im), _mm_set_pd(w.im, -w.im)};
}

inline Complex toComplex(Twiddle u) {
    Complex c;
    c.re = _mm_cvtsd_f64(u.re);
    c.im = _mm_cvtsd_f64(_mm_unpackhi_pd(u.im, u.im));
    return c;
}

// t = q*u.
inline Cx mul(Cx q, Twiddle u) {
    const __m128d swapped = _mm_shuffle_pd(q.v, q.v, 1);
    return {_mm_add_pd(_mm_mul_pd(q.v, u.re), _mm_mul_pd(swapped, u.im))};
}

// u = u*w: u.re' = u.re*w.re - u.im*w.im, u.im' = u.im*w.re + u.re*w.im, from the old u.
// Lane 0 of im stays the exact negation of lane 1 because both lanes round the same
// magnitude.
inline void advance(Twiddle& u, const Rotation& w) {
    const __m128d re = _mm_add_pd(_mm_mul_pd(u.re, w.wre), _mm_mul_pd(u.im, w.wimPos));
    const __m128d im = _mm_add_pd(_mm_mul_pd(u.im, w.wre), _mm_mul_pd(u.re, w.wimNeg));
    u.re = re;
    u.im = im;
}

// (p, q) becomes (p + q*u, p - q*u).
inline void butterfly(Cx& p, Cx& q, Twiddle u) {
    const Cx t = mul(q, u);
    q.v = _mm_sub_pd(p.v, t.v);
    p.v = _mm_add_pd(p.v, t.v);
}

inline Cx scaled(Cx a, double factor) { return {_mm_mul_pd(a.v, _mm_set1_pd(factor))}; }

#else  // portable form with the same arithmetic

struct Cx {
    double re;
    double im;
};
struct Twiddle {
    double re;
    double im;
};
struct Rotation {
    double re;
    double im;
};

inline Cx load(const Complex* p) { return {p->re, p->im}; }
inline void store(Complex* p, Cx a) {
    p->re = a.re;
    p->im = a.im;
}
inline Twiddle makeTwiddle(double re, double im) { return {re, im}; }
inline Twiddle unitTwiddle() { return {1.0, 0.0}; }
inline Rotation makeRotation(Complex w) { return {w.re, w.im}; }
inline Complex toComplex(Twiddle u) {
    Complex c;
    c.re = u.re;
    c.im = u.im;
    return c;
}
inline Cx mul(Cx q, Twiddle u) { return {q.re * u.re - q.im * u.im, q.im * u.re + q.re * u.im}; }
inline void advance(Twiddle& u, const Rotation& w) {
    const double re = u.re * w.re - u.im * w.im;
    const double im = u.im * w.re + u.re * w.im;
    u.re = re;
    u.im = im;
}
inline void butterfly(Cx& p, Cx& q, Twiddle u) {
    const Cx t = mul(q, u);
    q.re = p.re - t.re;
    q.im = p.im - t.im;
    p.re = p.re + t.re;
    p.im = p.im + t.im;
}
inline Cx scaled(Cx a, double factor) { return {a.re * factor, a.im * factor}; }

#endif

}  // namespace qel_analysis_detail
