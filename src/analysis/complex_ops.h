#pragma once
// Internal to qel_analysis: complex values in 128-bit registers and the operations the
// transform is made of, the product q*u (also the twiddle advance u = u*w) and the butterfly,
// each rounding exactly as the plain two-double formulas do.
//
// A twiddle is held as two registers: re = [u.re, u.re] and im = [-u.im, u.im]. Then
// q*u = q*re + swap(q)*im lane by lane, where lane 0 is q.re*u.re + q.im*(-u.im), which is
// exactly q.re*u.re - q.im*u.im (x - y is x + (-y) in IEEE arithmetic, and negation commutes
// with rounding to nearest), and lane 1 is q.im*u.re + q.re*u.im. Only separate multiplies and
// adds are used; the library is built with -ffp-contract=off so that they are never fused.
//
// Everything here has internal linkage on purpose: the sweep code is compiled once per
// instruction set (fft_sweeps_*.cpp), and each copy must keep its own instances so that the
// linker never hands a baseline caller one that was compiled for a newer processor.
#include <cstddef>

#include "analysis/fft.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qel_analysis_detail {
namespace {

constexpr int kMaxRunningTwiddles = 7;  // 2^3 - 1: the running copies of a three-stage sweep

// u = u*w in plain doubles: u.re' = u.re*w.re - u.im*w.im, u.im' = u.im*w.re + u.re*w.im, both
// from the old u. NarrowOps::multiply rounds exactly the same.
inline void advancePlain(Complex& u, const Complex& w) {
    const double re = u.re * w.re - u.im * w.im;
    const double im = u.im * w.re + u.re * w.im;
    u.re = re;
    u.im = im;
}

#if defined(__SSE2__)

struct Twiddle {
    __m128d re;  // [u.re, u.re]
    __m128d im;  // [-u.im, u.im]
};
inline Twiddle makeTwiddle(Complex u) { return {_mm_set1_pd(u.re), _mm_set_pd(u.im, -u.im)}; }

// The stage rotation w in the form that advances a Twiddle.
struct Rotation {
    __m128d wre;     // [w.re, w.re]
    __m128d wimPos;  // [w.im, -w.im]
    __m128d wimNeg;  // [-w.im, w.im]
};
inline Rotation makeRotation(Complex w) {
    return {_mm_set1_pd(w.re), _mm_set_pd(-w.im, w.im), _mm_set_pd(w.im, -w.im)};
}

// u = u*w on a Twiddle: re' = [u.re*w.re + (-u.im)*w.im, u.re*w.re + u.im*(-w.im)], both
// u.re*w.re - u.im*w.im; im' = [(-u.im)*w.re + u.re*(-w.im), u.im*w.re + u.re*w.im]. Lane 0 of
// im stays the exact negation of lane 1 because both lanes round the same magnitude.
inline void advance(Twiddle& u, const Rotation& w) {
    const __m128d re = _mm_add_pd(_mm_mul_pd(u.re, w.wre), _mm_mul_pd(u.im, w.wimPos));
    const __m128d im = _mm_add_pd(_mm_mul_pd(u.im, w.wre), _mm_mul_pd(u.re, w.wimNeg));
    u.re = re;
    u.im = im;
}

// One complex value per register.
struct NarrowOps {
    static constexpr std::size_t kWidth = 1;
    using Vec = __m128d;
    using Tw = Twiddle;

    static Vec load(const Complex* p) { return _mm_loadu_pd(&p->re); }
    static void store(Complex* p, Vec a) { _mm_storeu_pd(&p->re, a); }
    // The twiddle of a value stored as [re, im].
    // Chunk twiddles are kept ready to use: 16 offsets of 7 copies take 3.5 KiB.
    static constexpr std::size_t kChunk = 16;
    using Stored = Twiddle;
    // The running twiddles of kWidth consecutive offsets, collected for toStored.
    struct Lanes {
        Twiddle copy[kMaxRunningTwiddles];
    };
    static void put(Lanes& lanes, int k, std::size_t, const Twiddle& u) { lanes.copy[k] = u; }
    static Stored toStored(const Lanes& lanes, int k) { return lanes.copy[k]; }
    static Tw fromStored(const Stored& u) { return u; }
    // q*u.
    static Vec multiply(Vec q, const Tw& u) {
        const __m128d swapped = _mm_shuffle_pd(q, q, 1);
        return _mm_add_pd(_mm_mul_pd(q, u.re), _mm_mul_pd(swapped, u.im));
    }
    // (p, q) becomes (p + q*u, p - q*u).
    static void butterfly(Vec& p, Vec& q, const Tw& u) {
        const __m128d t = multiply(q, u);
        q = _mm_sub_pd(p, t);
        p = _mm_add_pd(p, t);
    }
    static Vec scaled(Vec a, double factor) { return _mm_mul_pd(a, _mm_set1_pd(factor)); }
    // v[t] = row[t] of one row of 8 values, and back.
    static void loadRows(const Complex* row, std::size_t, Vec* v) {
        for (int t = 0; t < 8; ++t) v[t] = load(row + t);
    }
    static void storeRows(Complex* row, std::size_t, const Vec* v) {
        for (int t = 0; t < 8; ++t) store(row + t, v[t]);
    }
};

#else  // portable form with the same arithmetic

struct Twiddle {
    double re;
    double im;
};
inline Twiddle makeTwiddle(Complex u) { return {u.re, u.im}; }

struct Rotation {
    double re;
    double im;
};
inline Rotation makeRotation(Complex w) { return {w.re, w.im}; }
inline void advance(Twiddle& u, const Rotation& w) {
    const double re = u.re * w.re - u.im * w.im;
    const double im = u.im * w.re + u.re * w.im;
    u.re = re;
    u.im = im;
}

struct NarrowOps {
    static constexpr std::size_t kWidth = 1;
    using Vec = Complex;
    using Tw = Twiddle;

    static Vec load(const Complex* p) { return *p; }
    static void store(Complex* p, Vec a) { *p = a; }
    static constexpr std::size_t kChunk = 16;
    using Stored = Twiddle;
    // The running twiddles of kWidth consecutive offsets, collected for toStored.
    struct Lanes {
        Twiddle copy[kMaxRunningTwiddles];
    };
    static void put(Lanes& lanes, int k, std::size_t, const Twiddle& u) { lanes.copy[k] = u; }
    static Stored toStored(const Lanes& lanes, int k) { return lanes.copy[k]; }
    static Tw fromStored(const Stored& u) { return u; }
    static Vec multiply(Vec q, const Tw& u) {
        Vec t;
        t.re = q.re * u.re - q.im * u.im;
        t.im = q.im * u.re + q.re * u.im;
        return t;
    }
    static void butterfly(Vec& p, Vec& q, const Tw& u) {
        const double tre = q.re * u.re - q.im * u.im;
        const double tim = q.im * u.re + q.re * u.im;
        q.re = p.re - tre;
        q.im = p.im - tim;
        p.re = p.re + tre;
        p.im = p.im + tim;
    }
    static Vec scaled(Vec a, double factor) {
        a.re *= factor;
        a.im *= factor;
        return a;
    }
    static void loadRows(const Complex* row, std::size_t, Vec* v) {
        for (int t = 0; t < 8; ++t) v[t] = row[t];
    }
    static void storeRows(Complex* row, std::size_t, const Vec* v) {
        for (int t = 0; t < 8; ++t) row[t] = v[t];
    }
};

#endif

}  // namespace
}  // namespace qel_analysis_detail
