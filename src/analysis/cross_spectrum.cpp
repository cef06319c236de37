// Averaging the cross-spectrum of two channels, and the transfer function and coherence of
// the averages.
#include "analysis/cross_spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>

void FoldCrossSpectrum(CrossAveraging mode, int block, int timeConstant, const Complex* x, const Complex* y, double* re,
                       double* im, int count) {
    // conj(x) y = (xr yr + xi yi) + i (xr yi - xi yr)
    if (block == 0) {
        for (int k = 0; k < count; ++k) {
            re[k] = x[k].re * y[k].re + x[k].im * y[k].im;
            im[k] = x[k].re * y[k].im - x[k].im * y[k].re;
        }
        return;
    }
    if (mode == CrossAveraging::kExponential) {
        // The same weights as the power spectra: a plain mean until B blocks are in.
        const double divisor = std::min(block + 1, std::max(timeConstant, 1));
        for (int k = 0; k < count; ++k) {
            const double pr = x[k].re * y[k].re + x[k].im * y[k].im;
            const double pi = x[k].re * y[k].im - x[k].im * y[k].re;
            re[k] += (pr - re[k]) / divisor;
            im[k] += (pi - im[k]) / divisor;
        }
        return;
    }
    const double done = block;
    const double next = block + 1;
    for (int k = 0; k < count; ++k) {
        const double pr = x[k].re * y[k].re + x[k].im * y[k].im;
        const double pi = x[k].re * y[k].im - x[k].im * y[k].re;
        re[k] = (done * re[k] + pr) / next;
        im[k] = (done * im[k] + pi) / next;
    }
}

TransferValue TransferAt(double pxx, double pxyRe, double pxyIm) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    if (!(pxx > 0.0)) return {kNaN, kNaN};
    const double magnitude = std::hypot(pxyRe, pxyIm) / pxx;
    const double phase = std::atan2(pxyIm, pxyRe) * (180.0 / 3.141592653589793);
    return {20.0 * std::log10(magnitude), phase == -180.0 ? 180.0 : phase};
}

double CoherenceAt(double pxx, double pyy, double pxyRe, double pxyIm) {
    if (!(pxx > 0.0) || !(pyy > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    const double value = (pxyRe * pxyRe + pxyIm * pxyIm) / (pxx * pyy);
    return std::min(value, 1.0);
}
