#pragma once
// Complex values and the in-place radix-2 FFT.
#include <cstdint>

// Exactly two doubles, real part first, so that an array of n doubles is n/2 complex values.
struct Complex {
    double re = 0.0;
    double im = 0.0;
};
static_assert(sizeof(Complex) == 2 * sizeof(double));

// In place over n = 2^m values. Bit 0 of direction clear: forward, kernel e^(-2 pi i jk/n),
// scaled by 1/n. Set: inverse, kernel e^(+2 pi i jk/n), unscaled. Other bits are ignored.
void Fft(int direction, unsigned m, Complex* data);

// x^e by squaring; e = 0 gives 1.0, negative e gives 1/x^|e|.
double IntPower(double x, int e);
