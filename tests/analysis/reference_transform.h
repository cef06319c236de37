/*
 * Fft transforms 2^m complex values in place: it puts them in bit-reversed order, runs m stages of
 * butterflies and scales the result when direction is even. PowerSpectrum treats n real samples as
 * n/2 complex ones, calls Fft once at that half size and untangles the result, leaving (bin
 * number, power) pairs in the caller's array.
 */
#pragma once
// The transform and power spectrum in their literal loop order: the yardstick that the fast
// code in src/analysis/ must match bit for bit. Kept out of the library on purpose: it exists
// only to be compared against (tests) and timed against (qel-bench).
#include <cmath>
#include <cstddef>

#include "analysis/fft.h"

namespace reference {

inline void Fft(int direction, unsigned m, Complex* data) {
    const std::size_t n = std::size_t{1} << m;
    const std::size_t half = n / 2;

    std::size_t j = 0;
    // j is i with its m bits reversed: for n = 8 it runs 0, 4, 2, 6, 1, 5, 3. The loop must stop
    // before n - 1, where j has all bits set and the carry loop would reach k = 0 and never end.
    for (std::size_t i = 0; i < n - 1; ++i) {
        if (i < j) {
            const Complex tmp = data[i];
            data[i] = data[j];
            data[j] = tmp;
        }
        std::size_t k = half;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }

    const double phi = (direction & 1) ? 3.141592653589793 : -3.141592653589793;
    for (unsigned s = 1; s <= m; ++s) {
        const std::size_t h = std::size_t{1} << (s - 1);
        const std::size_t span = 2 * h;
        Complex w;
        w.re = std::cos(phi / static_cast<double>(h));
        w.im = std::sin(phi / static_cast<double>(h));
        Complex u;
        u.re = 1.0;
        u.im = 0.0;
        for (std::size_t jj = 0; jj < h; ++jj) {
            for (std::size_t i = jj; i < n; i += span) {
                const Complex p = data[i];
                const Complex q = data[i + h];
                Complex t;
                t.re = q.re * u.re - q.im * u.im;
                t.im = q.im * u.re + q.re * u.im;
                data[i + h].re = p.re - t.re;
                data[i + h].im = p.im - t.im;
                data[i].re = p.re + t.re;
                data[i].im = p.im + t.im;
            }
            // u advances by repeated multiplication, so its accumulated rounding is part of the
            // result; a fresh cos and sin per jj would change the bits.
            const double re = u.re * w.re - u.im * w.im;
            const double im = u.im * w.re + u.re * w.im;
            u.re = re;
            u.im = im;
        }
    }

    if ((direction & 1) == 0) {
        const double scale = 1.0 / static_cast<double>(n);
        for (std::size_t i = 0; i < n; ++i) {
            data[i].re *= scale;
            data[i].im *= scale;
        }
    }
}

inline void PowerSpectrum(int n, double* data, double df) {
    // Adding 0.5 rounds before the cast truncates. For n = 96 this gives m = 7, and since 128 !=
    // 96 the data stays untouched.
    const int m = static_cast<int>(std::log(static_cast<double>(n)) / std::log(2.0) + 0.5);
    if (n != (1 << m)) return;
    Complex* z = reinterpret_cast<Complex*>(data);
    const std::size_t M = static_cast<std::size_t>(n) / 2;
    reference::Fft(0, static_cast<unsigned>(m - 1), z);

    // With df > 0 a bin holds the one-sided density 2|X|²/(n² df); otherwise 4|X|²/n², so a sine
    // of amplitude A on a bin reads A².
    const double divisor = df > 0 ? 8.0 * df : 4.0;
    const double pi = 3.141592653589793;
    double theta = 0.0;
    for (std::size_t i = 1; i <= M / 2; ++i) {
        theta += pi / static_cast<double>(M);
        const double s = std::sin(theta);
        const double c = std::cos(theta);
        // Bins i and M - i are both computed from this pair, so copy the two values before either
        // slot is overwritten.
        const Complex a = z[i];
        const Complex b = z[M - i];
        const double A = a.re + b.re;
        const double B = a.im + b.im;
        const double Dr = a.re - b.re;
        const double Di = a.im - b.im;
        const double C = s * Dr - c * B;
        const double F = s * B + c * Dr;
        z[i].re = static_cast<double>(i);
        z[M - i].re = static_cast<double>(M - i);
        z[i].im = ((A - C) * (A - C) + (Di - F) * (Di - F)) / divisor;
        z[M - i].im = ((A + C) * (A + C) + (Di + F) * (Di + F)) / divisor;
    }
    // z[0] holds the means of the even and the odd samples, so this is the squared mean of the
    // data, not divided by df.
    z[0].im = (z[0].re + z[0].im) * (z[0].re + z[0].im) / 4.0;
    z[0].re = 0.0;
}

}  // namespace reference
