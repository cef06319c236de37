#pragma once
// Spectral windows: their values, their sums S1 = sum w_i and S2 = sum w_i^2, the equivalent
// noise bandwidth, and the windowed one-sided spectrum.
//
// Every window here is a periodic cosine sum, w_i = sum_k (-1)^k a_k cos(2 pi k i / n), the
// form that suits a block analysed by a DFT of the same length (the symmetric form would
// repeat its end point in the next period).
#include <cstddef>
#include <string_view>

enum class WindowKind : int {
    kRectangular = 0,     // w_i = 1: PowerSpectrum as it always was
    kHann = 1,            // 0.5 - 0.5 cos
    kHamming = 2,         // 0.54 - 0.46 cos
    kBlackmanHarris = 3,  // 4-term, -92 dB side lobes
    kFlatTop = 4,         // 5-term flat top of SciPy's flattop / MATLAB's flattopwin
};
inline constexpr int kWindowKindCount = 5;

// The name a user reads ("Rectangular", "Hann", "Hamming", "Blackman-Harris", "Flat top").
const char* WindowName(WindowKind kind);
// The word a command line takes ("rectangular", "hann", "hamming", "blackman-harris",
// "flat-top").
const char* WindowKey(WindowKind kind);
// The kind for a key (case-insensitive); false for anything else, kind untouched.
bool WindowFromKey(std::string_view key, WindowKind& kind);
// The kind for a stored number; false when the number names no window.
bool WindowFromInt(int value, WindowKind& kind);

// w_i of a window of n points, 0 <= i < n.
double WindowValue(WindowKind kind, std::size_t i, std::size_t n);
// w[0 .. n-1] = WindowValue(kind, i, n).
void FillWindow(WindowKind kind, int n, double* w);

// The sums of the values FillWindow gives, added in index order. The rectangular window
// gives exactly n for both.
double WindowSumS1(WindowKind kind, int n);
double WindowSumS2(WindowKind kind, int n);

// The equivalent noise bandwidth in Hz: rate * S2 / S1^2. A density times it is the power of a
// tone in one bin (for the rectangular window rate / n, one bin's width).
double EquivalentNoiseBandwidth(double rate, double s1, double s2);
double WindowEnbw(WindowKind kind, int n, double rate);
// The noise bandwidth of spectra of n points made with the window numbered `window` (a stored
// WindowKind): the rectangular window's rate / n exactly (S1 = S2 = n, whole numbers), and the
// rectangular one's also for a number that names no window. 0 without n or rate.
double SpectrumEnbw(int window, int n, double rate);

// A window table made once for a block size, with its sums: what a run keeps so that each
// block costs one multiply per sample, not a cosine per sample.
struct SpectrumWindow {
    WindowKind kind = WindowKind::kRectangular;
    int n = 0;
    const double* w = nullptr;  // n values; null for the rectangular window
    double s1 = 0.0;
    double s2 = 0.0;
};

// The window of kind for n points: fills storage (n doubles) unless the window is rectangular,
// and takes S1 and S2 as the sums of the stored values in index order.
SpectrumWindow MakeSpectrumWindow(WindowKind kind, int n, double* storage);

// One-sided spectrum of n windowed samples, in place, in PowerSpectrum's layout (element 2k
// holds k, element 2k+1 holds P[k]). With df > 0, P[k] = 2 |X_k|^2 / (rate S2) in V^2/Hz
// where X_k is the DFT of w_i x_i and rate = n df, so white noise reads the same density
// whatever the window; with df <= 0, P[k] = 4 |X_k|^2 / S1^2, the squared amplitude of a tone
// on bin k. P[0] = (sum w_i x_i / S1)^2, the weighted mean squared.
// A rectangular window (w null) is PowerSpectrum(n, data, df) itself, the same call and the
// same numbers. Otherwise the samples are multiplied by w and go through the same transform.
// Allocates nothing. An n that is not a power of two (or differs from window.n) leaves the
// data untouched.
void WindowedPowerSpectrum(int n, double* data, double df, const SpectrumWindow& window);
