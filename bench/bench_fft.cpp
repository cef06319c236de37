// Power spectrum of N real samples: the library's PowerSpectrum (repeated calls of a size, and
// the first call of a size alone), the same computation in its literal stage-by-stage loop
// order (the yardstick for bit identity), and FFTW's r2c (FFTW_ESTIMATE, plan made outside the
// timed loop) followed by |X[k]|^2 for every bin.
//
// All three work in place, so every iteration first copies the same input into the work
// buffer; BM_PowerSpectrumInputCopy times that copy alone.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "../tests/analysis/reference_transform.h"
#include "analysis/power_spectrum.h"
#include "analysis/transform_tables.h"
#include "analysis/window.h"

#if defined(QEL_HAVE_FFTW)
#include <fftw3.h>
#endif

namespace {

std::vector<double> benchInput(std::size_t n) {
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x) v = dist(rng);
    return x;
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1024)->Arg(65536)->Arg(1048576)->Unit(benchmark::kMicrosecond);
}

void BM_PowerSpectrumInputCopy(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::vector<double> input = benchInput(n);
    std::vector<double> work(n);
    for (auto _ : state) {
        std::memcpy(work.data(), input.data(), n * sizeof(double));
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PowerSpectrumInputCopy)->Apply(sizes);

void BM_PowerSpectrum(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> input = benchInput(static_cast<std::size_t>(n));
    std::vector<double> work(static_cast<std::size_t>(n));
    for (auto _ : state) {
        std::memcpy(work.data(), input.data(), input.size() * sizeof(double));
        PowerSpectrum(n, work.data(), 1.0);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PowerSpectrum)->Apply(sizes);

// The first call of a size: the split's sines and cosines and the plan's start values are
// made before the transform can use them (BM_PowerSpectrum measures the calls after it,
// which find them kept). Dropping what is kept is timed too; it frees a few MiB.
void BM_PowerSpectrumFirstCall(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> input = benchInput(static_cast<std::size_t>(n));
    std::vector<double> work(static_cast<std::size_t>(n));
    for (auto _ : state) {
        qel_analysis_detail::ForgetTransformTables();
        std::memcpy(work.data(), input.data(), input.size() * sizeof(double));
        PowerSpectrum(n, work.data(), 1.0);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PowerSpectrumFirstCall)->Apply(sizes);

// The windowed spectrum as the worker runs it: the window table made once (per run), then per
// block one multiply per sample and the same transform. Argument 2: the window (WindowKind).
void BM_PowerSpectrumWindowed(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto kind = static_cast<WindowKind>(state.range(1));
    const std::vector<double> input = benchInput(static_cast<std::size_t>(n));
    std::vector<double> work(static_cast<std::size_t>(n));
    std::vector<double> table(static_cast<std::size_t>(n));
    const SpectrumWindow window = MakeSpectrumWindow(kind, n, table.data());
    for (auto _ : state) {
        std::memcpy(work.data(), input.data(), input.size() * sizeof(double));
        WindowedPowerSpectrum(n, work.data(), 1.0, window);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(WindowName(kind));
}
BENCHMARK(BM_PowerSpectrumWindowed)
    ->Args({1048576, static_cast<int>(WindowKind::kHann)})
    ->Args({1048576, static_cast<int>(WindowKind::kFlatTop)})
    ->Args({1024, static_cast<int>(WindowKind::kHann)})
    ->Unit(benchmark::kMicrosecond);

void BM_PowerSpectrumReference(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> input = benchInput(static_cast<std::size_t>(n));
    std::vector<double> work(static_cast<std::size_t>(n));
    for (auto _ : state) {
        std::memcpy(work.data(), input.data(), input.size() * sizeof(double));
        reference::PowerSpectrum(n, work.data(), 1.0);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PowerSpectrumReference)->Apply(sizes);

#if defined(QEL_HAVE_FFTW)
void BM_FftwPowerSpectrum(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::vector<double> input = benchInput(n);
    const std::size_t bins = n / 2 + 1;
    // In place: r2c of n doubles needs room for n/2 + 1 complex results.
    auto* buffer = static_cast<fftw_complex*>(fftw_malloc(bins * sizeof(fftw_complex)));
    auto* real = reinterpret_cast<double*>(buffer);
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), real, buffer, FFTW_ESTIMATE);
    for (auto _ : state) {
        std::memcpy(real, input.data(), n * sizeof(double));
        fftw_execute(plan);
        for (std::size_t k = 0; k < bins; ++k) {
            buffer[k][0] = buffer[k][0] * buffer[k][0] + buffer[k][1] * buffer[k][1];
        }
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(buffer);
}
BENCHMARK(BM_FftwPowerSpectrum)->Apply(sizes);
#endif

}  // namespace
