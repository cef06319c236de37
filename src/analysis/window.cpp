// Cosine-sum windows and the windowed spectrum on top of PowerSpectrum.
#include "analysis/window.h"

#include <cctype>
#include <cmath>

#include "analysis/power_spectrum.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kMaxTerms = 5;

struct Coefficients {
    int terms;
    double a[kMaxTerms];
};

// a_0 .. a_K of w_i = sum_k (-1)^k a_k cos(2 pi k i / n).
Coefficients CoefficientsOf(WindowKind kind) {
    switch (kind) {
        case WindowKind::kHann:
            return {2, {0.5, 0.5}};
        case WindowKind::kHamming:
            return {2, {0.54, 0.46}};
        case WindowKind::kBlackmanHarris:
            // Harris (1978), the 4-term window with -92 dB highest side lobe.
            return {4, {0.35875, 0.48829, 0.14128, 0.01168}};
        case WindowKind::kFlatTop:
            // The flat top of SciPy's scipy.signal.windows.flattop and MATLAB's flattopwin:
            // amplitude within about 0.01 dB of the truth wherever the tone falls in its bin.
            return {5, {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368}};
        case WindowKind::kRectangular:
            break;
    }
    return {1, {1.0}};
}

struct KindInfo {
    WindowKind kind;
    const char* name;
    const char* key;
};
constexpr KindInfo kKinds[kWindowKindCount] = {
    {WindowKind::kRectangular, "Rectangular", "rectangular"},
    {WindowKind::kHann, "Hann", "hann"},
    {WindowKind::kHamming, "Hamming", "hamming"},
    {WindowKind::kBlackmanHarris, "Blackman-Harris", "blackman-harris"},
    {WindowKind::kFlatTop, "Flat top", "flat-top"},
};

const KindInfo& InfoOf(WindowKind kind) {
    for (const KindInfo& info : kKinds)
        if (info.kind == kind) return info;
    return kKinds[0];
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool IsPowerOfTwo(int n) { return n >= 2 && (n & (n - 1)) == 0; }

}  // namespace

const char* WindowName(WindowKind kind) { return InfoOf(kind).name; }
const char* WindowKey(WindowKind kind) { return InfoOf(kind).key; }

bool WindowFromKey(std::string_view key, WindowKind& kind) {
    for (const KindInfo& info : kKinds) {
        if (EqualsIgnoringCase(key, info.key)) {
            kind = info.kind;
            return true;
        }
    }
    return false;
}

bool WindowFromInt(int value, WindowKind& kind) {
    if (value < 0 || value >= kWindowKindCount) return false;
    kind = static_cast<WindowKind>(value);
    return true;
}

double WindowValue(WindowKind kind, std::size_t i, std::size_t n) {
    const Coefficients c = CoefficientsOf(kind);
    if (c.terms == 1 || n == 0) return c.a[0];
    double w = c.a[0];
    double sign = -1.0;
    for (int k = 1; k < c.terms; ++k) {
        // k i taken modulo n first, so that the cosine's argument stays within one turn and
        // keeps its precision for the long blocks.
        const std::size_t phase = (static_cast<std::size_t>(k) * (i % n)) % n;
        w += sign * c.a[k] * std::cos(kTwoPi * static_cast<double>(phase) / static_cast<double>(n));
        sign = -sign;
    }
    return w;
}

void FillWindow(WindowKind kind, int n, double* w) {
    for (int i = 0; i < n; ++i)
        w[i] = WindowValue(kind, static_cast<std::size_t>(i), static_cast<std::size_t>(n));
}

double WindowSumS1(WindowKind kind, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += WindowValue(kind, static_cast<std::size_t>(i), static_cast<std::size_t>(n));
    return s;
}

double WindowSumS2(WindowKind kind, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const double w = WindowValue(kind, static_cast<std::size_t>(i), static_cast<std::size_t>(n));
        s += w * w;
    }
    return s;
}

double EquivalentNoiseBandwidth(double rate, double s1, double s2) { return rate * s2 / (s1 * s1); }

double WindowEnbw(WindowKind kind, int n, double rate) {
    return EquivalentNoiseBandwidth(rate, WindowSumS1(kind, n), WindowSumS2(kind, n));
}

SpectrumWindow MakeSpectrumWindow(WindowKind kind, int n, double* storage) {
    SpectrumWindow window;
    window.kind = kind;
    window.n = n;
    if (kind == WindowKind::kRectangular) {
        window.s1 = n;
        window.s2 = n;
        return window;
    }
    FillWindow(kind, n, storage);
    for (int i = 0; i < n; ++i) {
        window.s1 += storage[i];
        window.s2 += storage[i] * storage[i];
    }
    window.w = storage;
    return window;
}

void WindowedPowerSpectrum(int n, double* data, double df, const SpectrumWindow& window) {
    if (window.w == nullptr) {
        PowerSpectrum(n, data, df);
        return;
    }
    if (!IsPowerOfTwo(n) || n != window.n) return;
    for (int i = 0; i < n; ++i) data[i] *= window.w[i];
    const double count = static_cast<double>(n);
    // PowerSpectrum divides |X_k|^2 by n^2 df / 2 (df > 0) or n^2 / 4 (df <= 0), and the DC
    // bin by n^2. Handing it df S2 / n turns the first divisor into rate S2 / 2; the other two
    // need S1^2 in place of n^2, one multiply afterwards.
    if (df > 0) {
        PowerSpectrum(n, data, df * window.s2 / count);
        const double dcGain = count / window.s1;
        data[1] *= dcGain * dcGain;
    } else {
        PowerSpectrum(n, data, df);
        const double gain = count / window.s1;
        const double gain2 = gain * gain;
        for (int k = 0; k < n / 2; ++k) data[2 * k + 1] *= gain2;
    }
}

double SpectrumEnbw(int window, int n, double rate) {
    if (n <= 0 || rate <= 0) return 0.0;
    WindowKind kind = WindowKind::kRectangular;
    if (!WindowFromInt(window, kind) || kind == WindowKind::kRectangular)
        return EquivalentNoiseBandwidth(rate, n, n);
    return WindowEnbw(kind, n, rate);
}
