// The Data menu's Export and Copy as the user runs them from the view (snapshot, formatting, the
// file or the clipboard), and the snapshot alone: the only part that holds a record lock, so the
// longest a running acquisition can be held up by an export.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_qt_app.h"
#include "display/export_rows.h"
#include "display/gui/qel_view.h"
#include "display/shown_measurement.h"
#include "engine/measurement_record.h"
#include "platform/ui_hooks.h"

namespace {

// A published block of both channels: volts of a sine with a little of everything else,
// spectra of a 1/f shape.
void PublishBlock(int n) {
    const int rate = 400000;
    theRecord.rate = rate;
    theRecord.samplesPerBlock = n;
    theRecord.channel1 = 1;
    theRecord.channel2 = 5;
    for (int i = 0; i < n; ++i) {
        theRecord.timeAxis[i] = double(i) / rate;
        theRecord.frequencyAxis[i] = double(i) * rate / n;
        theRecord.timeSeries1[i] = 2.5 * std::sin(0.0157 * i) + 1e-4 * std::cos(0.91 * i);
        theRecord.timeSeries2[i] = 0.001 * std::sin(0.0031 * i) - 3.2e-6 * (i % 17);
    }
    for (int i = 0; i < n / 2; ++i) {
        theRecord.spectrum1[i] = i == 0 ? 0.0 : 1e-4 / i;
        theRecord.spectrum2[i] = i == 0 ? 0.0 : 1e-6 / i;
    }
    theRecord.averagesDone = 1;
    theRecord.samplesAcquired = n;
}

std::string BenchFile() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/qel-bench-export-command-" +
           std::to_string(::getpid());
}

// Arg: samples; the second arg: 0 time series, 1 spectrum.
void BM_ExportCommand(benchmark::State& state) {
    EnsureBenchApplication();
    PublishBlock(static_cast<int>(state.range(0)));
    const QString path = QString::fromStdString(BenchFile());
    ui_hooks::SetSaveFileHook([&](const QString&, const QString&) { return path; });
    bool failed = false;
    ui_hooks::SetMessageBoxHook([&](const QString&, unsigned) {
        failed = true;
        return IDOK;
    });
    FixedMeasurement doc;
    CQELView view(&doc);
    view.displayMode = state.range(1) ? CQELView::kSpectrum : CQELView::kTimeSeries;
    for (auto _ : state) view.OnExport();
    if (failed) state.SkipWithError("the export reported a failure");
    ui_hooks::SetSaveFileHook({});
    ui_hooks::SetMessageBoxHook({});
    std::remove(path.toStdString().c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExportCommand)
    ->Args({1048576, 0})
    ->Args({1048576, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CopyCommand(benchmark::State& state) {
    EnsureBenchApplication();
    PublishBlock(static_cast<int>(state.range(0)));
    FixedMeasurement doc;
    CQELView view(&doc);
    view.displayMode = state.range(1) ? CQELView::kSpectrum : CQELView::kTimeSeries;
    for (auto _ : state) view.OnCopy();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CopyCommand)->Args({65536, 0})->Args({65536, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// The snapshot of a full record's sample rows: the vectors are sized first, then seriesLock is
// held for the copy alone, so this is an upper bound of the time the lock is held.
void BM_ExportSnapshot(benchmark::State& state) {
    PublishBlock(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        RowSnapshot rows = TakeSnapshot(theRecord, RowKind::Samples, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(rows.column2.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2 * int64_t(sizeof(double)));
}
BENCHMARK(BM_ExportSnapshot)->Arg(1048576)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
