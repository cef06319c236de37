// One-sided power spectrum of n real samples through one complex transform of n/2 points.
//
// The samples are read as n/2 complex values (even samples real, odd imaginary), transformed,
// and the spectra of the even and odd halves are separated bin by bin with the angle pi/M
// advanced by repeated addition, exactly as the acquisition has always computed it; its sines
// and cosines are kept per size (transform_tables.h).
#include "analysis/power_spectrum.h"

#include <cmath>
#include <cstddef>

#include "analysis/fft.h"
#include "analysis/transform_tables.h"

void PowerSpectrum(int n, double* data, double df) {
    // Below 2 there is no transform to run: the logarithm of 0 or less is not a number, and
    // n = 1 would ask for a transform of 2^-1 values. Like any other unusable length, leave
    // the data as it is.
    if (n < 2) return;
    const int m = static_cast<int>(std::log(static_cast<double>(n)) / std::log(2.0) + 0.5);
    if (static_cast<long long>(n) != (1LL << m)) return;

    Complex* const z = reinterpret_cast<Complex*>(data);
    const std::size_t M = static_cast<std::size_t>(n) / 2;
    Fft(0, static_cast<unsigned>(m - 1), z);

    const double divisor = df > 0 ? 8.0 * df : 4.0;
    // sin and cos of theta_i = theta_(i-1) + pi/M, computed by the first call of this size
    // and kept (transform_tables.h): the same numbers at a fraction of the time.
    const auto table = qel_analysis_detail::SplitSinesCosines(M);
    const double* const sc = table ? table->data() : nullptr;
    for (std::size_t i = 1; i <= M / 2; ++i) {
        const double s = sc[2 * (i - 1)];
        const double c = sc[2 * (i - 1) + 1];
        const Complex a = z[i];
        const Complex b = z[M - i];
        const double sumRe = a.re + b.re;
        const double sumIm = a.im + b.im;
        const double diffRe = a.re - b.re;
        const double diffIm = a.im - b.im;
        const double rotA = s * diffRe - c * sumIm;
        const double rotB = s * sumIm + c * diffRe;
        z[i].re = static_cast<double>(i);
        z[M - i].re = static_cast<double>(M - i);
        // For i = M/2 both are the same element and this second write is the one that stands.
        z[i].im = ((sumRe - rotA) * (sumRe - rotA) + (diffIm - rotB) * (diffIm - rotB)) / divisor;
        z[M - i].im = ((sumRe + rotA) * (sumRe + rotA) + (diffIm + rotB) * (diffIm + rotB)) / divisor;
    }
    // The DC bin is the squared mean and is never divided by the divisor.
    const double dc = z[0].re + z[0].im;
    z[0].im = dc * dc / 4.0;
    z[0].re = 0.0;
}
