// One whole paint of the measurement view at the size of a maximised window (1920 x 1000), both
// channels on, for each display mode and block length: what every 300 ms tick costs while a run
// is active. A time-series paint holds seriesLock for about half of it per chart (bench_chart.cpp
// measures one chart alone).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cmath>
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
