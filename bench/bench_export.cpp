// Export of three-column sample rows to a real file: our row writer against one fprintf per row,
// and the in-memory rows of Copy.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/export_rows.h"

namespace {

RowSnapshot SampleRows(std::size_t count) {
    RowSnapshot rows;
    rows.kind = RowKind::Samples;
    rows.rate = 400000;
    rows.threeColumns = true;
    rows.column2.resize(count);
    rows.column3.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Volts as the box delivers them: a sine plus a little of everything else.
        rows.column2[i] = 2.5 * std::sin(0.0157 * i) + 1e-4 * std::cos(0.91 * i);
        rows.column3[i] = 0.001 * std::sin(0.0031 * i) - 3.2e-6 * (i % 17);
    }
    return rows;
}

std::string BenchFile(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name + "-" + std::to_string(::getpid());
}

void BM_ExportRows(benchmark::State& state) {
    const RowSnapshot rows = SampleRows(static_cast<std::size_t>(state.range(0)));
    const std::string path = BenchFile("qel-bench-export");
    for (auto _ : state) {
        std::string error;
        if (!WriteRowsFile(rows, '.', path, error)) state.SkipWithError(error.c_str());
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExportRows)->Arg(1048576)->Unit(benchmark::kMillisecond)->UseRealTime();

// The straightforward export: one fprintf per row into a stdio stream.
void BM_ExportRowsPrintf(benchmark::State& state) {
    const RowSnapshot rows = SampleRows(static_cast<std::size_t>(state.range(0)));
    const std::string path = BenchFile("qel-bench-export-printf");
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) {
            state.SkipWithError("cannot create the file");
            break;
        }
        for (std::size_t i = 0; i < rows.Rows(); ++i) {
            std::fprintf(file, "%lg\t%lg\t%lg\r\n", static_cast<double>(i) / rows.rate, rows.column2[i],
                         rows.column3[i]);
        }
        std::fclose(file);
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExportRowsPrintf)->Arg(1048576)->Unit(benchmark::kMillisecond)->UseRealTime();

// The text of Copy at its limit of 65,536 samples.
void BM_AppendRows(benchmark::State& state) {
    const RowSnapshot rows = SampleRows(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string text;
        AppendRows(rows, ',', text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AppendRows)->Arg(65536)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
