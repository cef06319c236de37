// Frequency response: the cost of the sine fit and of planning a sweep, and a whole 31-point
// sweep on the paced simulated box against its plan's prediction and the line's limit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "response/sine_fit.h"
#include "response/sweep_plan.h"
#include "response/sweep_runner.h"
#include "sim/dut_model.h"
#include "sim/simulated_box.h"

namespace {

void BM_FitSine(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<double> x(n);
    std::mt19937_64 random(1);
    std::normal_distribution<double> noise(0.0, 1e-3);
    for (std::size_t k = 0; k < n; ++k) x[k] = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 999.989 * k / 7999.0) + noise(random);
    for (auto _ : state) {
        auto fit = response::FitSine(x.data(), x.size(), 999.989, 7999.0);
        benchmark::DoNotOptimize(fit);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_FitSine)->Arg(64)->Arg(1024)->Arg(65536)->Arg(1 << 20);

void BM_PlanSweep(benchmark::State& state) {
    response::SweepSettings s;
    s.start = 10;
    s.stop = 10000;
    s.points = static_cast<int>(state.range(0));
    for (auto _ : state) {
        response::SweepPlan plan;
        std::string error;
        benchmark::DoNotOptimize(response::PlanSweep(s, plan, error));
    }
}
BENCHMARK(BM_PlanSweep)->Arg(31)->Arg(1000);

// One whole sweep, 10 Hz .. 10 kHz, 31 points, default settle, on the box paced to the line
// (exact timing: the box keeps each byte's moment by polling). Reports the plan's prediction
// and the line's limit beside the measured time.
void BM_Sweep31Paced(benchmark::State& state) {
    sim::Options options;
    options.exactTiming = true;
    std::string error;
    sim::ParseDut("lowpass:1000", options.dut, error);
    sim::SimulatedBox box(options);
    if (!box.Start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    response::SweepSettings s;
    s.start = 10;
    s.stop = 10000;
    s.points = 31;
    response::SweepPlan plan;
    response::PlanSweep(s, plan, error);
    for (auto _ : state) {
        response::SweepRunner runner(plan, box.DevicePath());
        if (runner.Run().status != response::SweepStatus::Complete) state.SkipWithError("the sweep failed");
    }
    state.counters["predicted_s"] = plan.seconds;
    state.counters["line_limit_s"] = plan.lineSeconds;
}
BENCHMARK(BM_Sweep31Paced)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
