// One whole paint of the measurement view at the size of a maximised window (1920 x 1000), both
// channels on, for each display mode and block length: what every 300 ms tick costs while a run
// is active. A time-series paint holds seriesLock for about half of it per chart (bench_chart.cpp
// measures one chart alone).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>
#include <random>

#include "bench_qt_app.h"
#include "display/gui/qel_view.h"
#include "display/shown_measurement.h"
#include "engine/measurement_record.h"
#include "platform/cdc.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1000;

// A published block as the worker leaves it: a sine with noise on both channels, spectra of a
// 1/f shape with bin 0 cleared.
void PublishBlock(int n) {
    const int rate = 100000;
    theRecord.rate = rate;
    theRecord.samplesPerBlock = n;
    theRecord.channel1 = 1;
    theRecord.channel2 = 5;
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0, 0.05);
    for (int i = 0; i < n; ++i) {
        theRecord.timeAxis[i] = double(i) / rate;
        theRecord.frequencyAxis[i] = double(i) * rate / n;
        theRecord.timeSeries1[i] = 2.0 * std::sin(2 * M_PI * 1000 * theRecord.timeAxis[i]) + noise(rng);
        theRecord.timeSeries2[i] = 0.5 * std::cos(2 * M_PI * 1000 * theRecord.timeAxis[i]) + noise(rng);
    }
    for (int i = 0; i < n / 2; ++i) {
        theRecord.spectrum1[i] = i == 0 ? 0.0 : 1e-4 / i;
        theRecord.spectrum2[i] = i == 0 ? 0.0 : 1e-6 / i;
    }
    theRecord.averagesDone = 10;
    ++theRecord.seriesSerial;
    ++theRecord.spectrumSerial;
    theRecord.samplesAcquired = n;
}

void BM_ViewPaint(benchmark::State& state) {
    EnsureBenchApplication();
    const int n = static_cast<int>(state.range(0));
    PublishBlock(n);
    FixedMeasurement doc;
    CQELView view(&doc);
    view.resize(kWidth, kHeight);
    view.displayMode = static_cast<int>(state.range(1));
    QImage window(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        CDC dc(&window);
        view.OnDraw(&dc);
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
    state.SetLabel(view.displayMode == 0 ? "time series" : view.displayMode == 1 ? "spectrum" : "statistics");
    theRecord.samplesAcquired = 0;
}
BENCHMARK(BM_ViewPaint)->ArgsProduct({{4096, 65536, 1048576}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

// Paints while a run publishes blocks: a new block (new samples and spectra, as the worker
// copies them in under the locks) every `paintsPerBlock` paints, with samplesAcquired rising
// through the next block in between, as it does during a run. At 100,000 samples/s a block of
// 2^20 samples takes 10.5 s, 35 ticks of the 300 ms timer; one of 2^16 samples 0.66 s, about 2.
// After a new block the view's refresh tick has its points or statistics made on a thread of its
// own and repaints when they are kept, as in the program. The publishing is not timed.
// Counters, all means: the user-interface thread's part of the tick that starts the
// preparation (tick_ms), the preparation on its thread (prepare_ms, off the user-interface
// thread), the first paint of a block and the others (which all find its points and
// statistics kept).
void BM_ViewPaintWhileRunning(benchmark::State& state) {
    EnsureBenchApplication();
    const int n = static_cast<int>(state.range(0));
    const int paintsPerBlock = static_cast<int>(state.range(2));
    PublishBlock(n);
    std::vector<double> block1(theRecord.timeSeries1, theRecord.timeSeries1 + n);
    std::vector<double> block2(theRecord.timeSeries2, theRecord.timeSeries2 + n);
    FixedMeasurement doc;
    CQELView view(&doc);
    view.resize(kWidth, kHeight);
    view.displayMode = static_cast<int>(state.range(1));
    QImage window(kWidth, kHeight, QImage::Format_RGB32);
    double firstSeconds = 0, laterSeconds = 0, tickSeconds = 0, prepareSeconds = 0;
    long long firstPaints = 0, laterPaints = 0, paint = 0, preparations = 0;
    for (auto _ : state) {
        const int phase = static_cast<int>(paint++ % paintsPerBlock);
        state.PauseTiming();
        if (phase == 0) {
            // The worker's publish: the next block differs from the last in every sample.
            for (double& v : block1) v = -v;
            for (double& v : block2) v = -v;
            {
                CSingleLock lock(&seriesLock, true);
                std::copy(block1.begin(), block1.end(), theRecord.timeSeries1);
                std::copy(block2.begin(), block2.end(), theRecord.timeSeries2);
                ++theRecord.seriesSerial;
            }
            {
                CSingleLock lock(&spectrumLock, true);
                for (int i = 1; i < n / 2; ++i) theRecord.spectrum1[i] *= 1.01;
                ++theRecord.averagesDone;
                ++theRecord.spectrumSerial;
            }
        }
        // Samples of the next block arrive between the ticks.
        theRecord.samplesAcquired = std::max(2, static_cast<int>(static_cast<long long>(n) * phase / paintsPerBlock));
        if (phase == 0) {
            const auto tick = std::chrono::steady_clock::now();
            if (view.PrepareShownBlock()) {
                const auto launched = std::chrono::steady_clock::now();
                tickSeconds += std::chrono::duration<double>(launched - tick).count();
                while (view.PreparingBlock()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                prepareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - launched).count();
                ++preparations;
            }
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        CDC dc(&window);
        view.OnDraw(&dc);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        (phase == 0 ? firstSeconds : laterSeconds) += seconds;
        ++(phase == 0 ? firstPaints : laterPaints);
    }
    state.counters["first_paint_ms"] = firstPaints ? 1e3 * firstSeconds / firstPaints : 0.0;
    state.counters["later_paint_ms"] = laterPaints ? 1e3 * laterSeconds / laterPaints : 0.0;
    state.counters["tick_ms"] = preparations ? 1e3 * tickSeconds / preparations : 0.0;
    state.counters["prepare_ms"] = preparations ? 1e3 * prepareSeconds / preparations : 0.0;
    state.SetLabel(view.displayMode == 0 ? "time series" : view.displayMode == 1 ? "spectrum" : "statistics");
    theRecord.samplesAcquired = 0;
}
// At least some ten blocks a run at 2^20: the first blocks of a view find no arrays of an
// earlier block to reuse and would otherwise weigh as much as all the rest.
BENCHMARK(BM_ViewPaintWhileRunning)
    ->ArgsProduct({{1048576}, {0, 1, 2}, {35}})
    ->ArgsProduct({{65536}, {0, 1, 2}, {2}})
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);

// The same paint zoomed to a thousandth of the block's x span (in the middle): what a wheel
// step or a refresh costs while the user looks at detail. Only the visible stretch is reduced;
// the rest is one order check over x and one range pass over y per chart.
void BM_ViewZoomedPaint(benchmark::State& state) {
    EnsureBenchApplication();
    const int n = static_cast<int>(state.range(0));
    PublishBlock(n);
    FixedMeasurement doc;
    CQELView view(&doc);
    view.resize(kWidth, kHeight);
    view.displayMode = static_cast<int>(state.range(1));
    if (view.displayMode == CQELView::kSpectrum) {
        const double top = theRecord.frequencyAxis[n / 2 - 1];
        // A thousandth of the logarithmic span from bin 1 to the top bin, in its middle.
        const double lo = std::log10(theRecord.frequencyAxis[1]), hi = std::log10(top);
        const double mid = (lo + hi) / 2, half = (hi - lo) / 2000;
        view.ZoomToX(std::pow(10.0, mid - half), std::pow(10.0, mid + half));
    } else {
        const double span = theRecord.timeAxis[n - 1];
        view.ZoomToX(span / 2, span / 2 + span / 1000);
    }
    QImage window(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        CDC dc(&window);
        view.OnDraw(&dc);
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
    state.SetLabel(view.displayMode == 0 ? "time series" : view.displayMode == 1 ? "spectrum" : "statistics");
    theRecord.samplesAcquired = 0;
}
BENCHMARK(BM_ViewZoomedPaint)->ArgsProduct({{1048576}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
