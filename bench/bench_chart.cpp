// Drawing one time-series chart of N points on a 1920 x 540 image, as the measurement view
// does every 300 ms, the same curve three ways:
//   BM_ChartDraw             each pixel column's points reduced first (what the program does)
//   BM_ChartDrawNaive        every segment handed to QPainter::drawLine (Qt's own line ends,
//                            so upward vertical segments sit one pixel off; the work is the same)
//   BM_ChartDrawEverySegment every segment handed to our own context, which fills the
//                            vertical one-pixel runs of a dense curve straight into the image
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <random>
#include <vector>

#include "bench_qt_app.h"
#include "platform/cdc.h"
#include "plot/plot.h"

namespace {

// A measured block: a 1 kHz sine at 100 kS/s with noise, in volts against seconds.
struct Block {
    explicit Block(int n) : t(n), v(n) {
        std::mt19937 rng(1);
        std::normal_distribution<double> noise(0, 0.05);
        for (int i = 0; i < n; ++i) {
            t[i] = i / 100000.0;
            v[i] = 2.5 + 2.0 * std::sin(2 * M_PI * 1000 * t[i]) + noise(rng);
        }
    }
    std::vector<double> t, v;
};

// Hands every curve segment to QPainter::drawLine.
class QtLinesDC : public CDC {
public:
    using CDC::CDC;
    bool Polyline(const POINT* points, int count) override {
        for (int i = 1; i < count; ++i) {
            if (points[i].x != points[i - 1].x || points[i].y != points[i - 1].y)
                GetPainter()->drawLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
        }
        return true;
    }
};

template <typename Context>
void DrawChart(benchmark::State& state, bool collapse) {
    EnsureBenchApplication();
    const int n = static_cast<int>(state.range(0));
    const Block block(n);
    QImage image(1920, 540, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(0xFFFFFFFF);
        Context dc(&image);
        CPlot plot(&dc, CRect(0, 0, 1920, 540));
        plot.AddSeries(n, block.t.data(), block.v.data(), PLOT_LINE, RGB(0, 0, 255), PDT_DOUBLE, PDT_DOUBLE,
                       1, 1, nullptr, nullptr);
        plot.SetTitles("time [s]", "Amplitude [V]");
        plot.m_collapseColumns = collapse;
        benchmark::DoNotOptimize(plot.Draw());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ChartDraw(benchmark::State& state) { DrawChart<CDC>(state, true); }
void BM_ChartDrawNaive(benchmark::State& state) { DrawChart<QtLinesDC>(state, false); }
void BM_ChartDrawEverySegment(benchmark::State& state) { DrawChart<CDC>(state, false); }

}  // namespace

BENCHMARK(BM_ChartDraw)->Arg(65536)->Arg(1048576)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartDrawNaive)->Arg(65536)->Arg(1048576)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartDrawEverySegment)->Arg(65536)->Arg(1048576)->Unit(benchmark::kMillisecond);
