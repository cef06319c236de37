// The periodic 4-term Blackman-Harris window of the block measurements.
#include "analysis/measurement_window.h"

#include <cmath>
#include <numbers>

void FillMeasurementWindow(int n, double* w) {
    constexpr double a0 = 0.35875, a1 = 0.48829, a2 = 0.14128, a3 = 0.01168;
    // One cosine per point of the first half; the higher terms follow from it
    // (cos 2x = 2c² - 1, cos 3x = 4c³ - 3c), and the periodic window mirrors: w[n-i] = w[i].
    for (int i = 0; i <= n / 2; ++i) {
        const double c = std::cos(2.0 * std::numbers::pi * i / n);
        const double c2 = 2.0 * c * c - 1.0;
        const double c3 = (4.0 * c * c - 3.0) * c;
        const double value = a0 - a1 * c + a2 * c2 - a3 * c3;
        w[i] = value;
        if (i > 0 && n - i > n / 2) w[n - i] = value;
    }
}
