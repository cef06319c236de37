// What the cross-spectrum adds to a two-channel block: the two windowed spectra and their
// folding as the worker does them, against the same with the amplitudes kept and conj(X) Y
// folded beside them (no third transform).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "analysis/cross_spectrum.h"
#include "analysis/fft.h"
#include "analysis/window.h"
#include "engine/spectrum_averaging.h"

namespace {

struct TwoChannels {
    int n;
    std::vector<double> x, y, a, b, table, s1, s2, re, im;
    std::vector<Complex> bx, by;
    SpectrumWindow window;

    TwoChannels(int count, WindowKind kind)
        : n(count), x(count), y(count), a(count), b(count), table(count), s1(count / 2), s2(count / 2),
          re(count / 2), im(count / 2), bx(count / 2), by(count / 2) {
        std::mt19937_64 rng(1);
        std::normal_distribution<double> noise(0.0, 1.0);
        for (int i = 0; i < n; ++i) x[i] = noise(rng), y[i] = noise(rng);
        window = MakeSpectrumWindow(kind, n, table.data());
    }
};

// The worker's spectrum work for a block of two channels today.
void BM_TwoChannelSpectra(benchmark::State& state) {
    TwoChannels c(static_cast<int>(state.range(0)), static_cast<WindowKind>(state.range(1)));
    const double df = 20000.0 / c.n;
    int block = 0;
    for (auto _ : state) {
        c.a = c.x;
        c.b = c.y;
        WindowedPowerSpectrum(c.n, c.a.data(), df, c.window);
        WindowedPowerSpectrum(c.n, c.b.data(), df, c.window);
        FoldSpectrum(AveragingMode::kLinear, block, 100, c.a.data(), c.s1.data(), c.n / 2);
        FoldSpectrum(AveragingMode::kLinear, block, 100, c.b.data(), c.s2.data(), c.n / 2);
        block = (block + 1) % 100;
        benchmark::DoNotOptimize(c.s2.data());
    }
}

// The same with the cross-spectrum folded beside the spectra.
void BM_TwoChannelSpectraWithCross(benchmark::State& state) {
    TwoChannels c(static_cast<int>(state.range(0)), static_cast<WindowKind>(state.range(1)));
    const double df = 20000.0 / c.n;
    int block = 0;
    for (auto _ : state) {
        c.a = c.x;
        c.b = c.y;
        WindowedPowerSpectrumWithBins(c.n, c.a.data(), df, c.window, c.bx.data());
        WindowedPowerSpectrumWithBins(c.n, c.b.data(), df, c.window, c.by.data());
        FoldCrossSpectrum(CrossAveraging::kLinear, block, 100, c.bx.data(), c.by.data(), c.re.data(), c.im.data(),
                          c.n / 2);
        FoldSpectrum(AveragingMode::kLinear, block, 100, c.a.data(), c.s1.data(), c.n / 2);
        FoldSpectrum(AveragingMode::kLinear, block, 100, c.b.data(), c.s2.data(), c.n / 2);
        block = (block + 1) % 100;
        benchmark::DoNotOptimize(c.re.data());
    }
}

}  // namespace

BENCHMARK(BM_TwoChannelSpectra)->Args({1 << 20, 0})->Args({1 << 20, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoChannelSpectraWithCross)->Args({1 << 20, 0})->Args({1 << 20, 1})->Unit(benchmark::kMillisecond);
