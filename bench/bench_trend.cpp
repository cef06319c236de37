// The trend of a long log and the cost of appending its rows:
//   BM_TrendPaint      a log of N rows, two quantities of two channels, painted on a
//                      1920 x 1080 image (each chart reduced to min/max per pixel column)
//   BM_TrendReduce     the reduction alone: one series of N rows into 1920 columns
//   BM_LogAppendRow    one row (two channels, ten measures) appended to a log file and made
//                      durable (flush, fdatasync), as after every logged block; the block's
//                      line time (1,024 samples read at 115,200 baud, about 0.2 s) for scale
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench_qt_app.h"
#include "display/gui/trend_view.h"
#include "display/trend_columns.h"
#include "storage/log_file.h"

namespace {

std::shared_ptr<TrendData> Log(std::size_t rows) {
    auto data = std::make_shared<TrendData>();
    data->start = 1797450000.0;
    data->time.resize(rows);
    data->quantities.resize(2);
    for (auto& q : data->quantities) {
        q.name = "rms";
        q.units = "V";
        q.channel[0].resize(rows);
        q.channel[1].resize(rows);
    }
    for (std::size_t i = 0; i < rows; ++i) {
        const double t = 0.1 * i;  // one block every 0.1 s: a million rows are 28 hours
        data->time[i] = data->start + t;
        for (auto& q : data->quantities) {
            q.channel[0][i] = 0.35 + 1e-3 * std::sin(t / 600) + 1e-4 * std::sin(t * 7.1);
            q.channel[1][i] = 0.33 + 1e-3 * std::cos(t / 900);
        }
    }
    return data;
}

void BM_TrendPaint(benchmark::State& state) {
    EnsureBenchApplication();
    CTrendView view;
    view.SetData(Log(static_cast<std::size_t>(state.range(0))));
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        view.Paint(painter, image.rect());
    }
}
BENCHMARK(BM_TrendPaint)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_TrendReduce(benchmark::State& state) {
    const auto data = Log(static_cast<std::size_t>(state.range(0)));
    std::vector<TrendColumn> columns;
    for (auto _ : state) {
        ReduceTrend(data->time.data(), data->quantities[0].channel[0].data(), data->time.size(), data->time.front(),
                    data->time.back(), 1920, columns);
        benchmark::DoNotOptimize(columns.data());
    }
}
BENCHMARK(BM_TrendReduce)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_LogAppendRow(benchmark::State& state) {
    char pattern[] = "/tmp/qel-bench-log-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    LogLayout layout;
    layout.port = "SIM";
    layout.rate = 20000;
    layout.samplesPerBlock = 1024;
    layout.input1 = 1;
    layout.input2 = 5;
    layout.keepBlocks = static_cast<int>(state.range(0));
    for (const char* name : {"mean", "rms", "min", "max", "pp", "frequency", "amplitude", "thd", "snr", "band_rms"})
        layout.measures.push_back({name, "V"});
    std::vector<double> values(10, 0.5), samples(1024, 0.25);
    {
        LogWriter writer;
        std::string reason;
        if (!writer.Create((dir / "bench.qel").string(), layout, reason)) state.SkipWithError(reason.c_str());
        long long block = 0;
        for (auto _ : state) {
            LogRow row;
            row.time = 1797450000.0 + 0.1 * block;
            row.block = block++;
            row.gap = 0.01;
            row.channel1 = values.data();
            row.channel2 = values.data();
            if (layout.keepBlocks > 0) row.samples1 = row.samples2 = samples.data();
            if (!writer.Append(row, reason)) state.SkipWithError(reason.c_str());
        }
    }
    // 1,024 words of 2 bytes from the box at 11 bits a byte, 115,200 baud.
    state.counters["block_line_s"] = 2048.0 * 11 / 115200;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LogAppendRow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2000);

}  // namespace
