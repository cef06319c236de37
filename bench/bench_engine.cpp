// Whole acquisition runs of the worker against the simulated box over a pseudo-terminal:
// how fast a block crosses the byte-per-call dialogue, and how much processor time the
// wait for the end of sampling costs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "sim/simulated_box.h"

namespace {

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool RunOnce(const std::string& port, int samples, int rate, int channelCode) {
    theRecord.averagesRequested = 1;
    RunRequest request;
    request.samplesPerBlock = samples;
    request.rate = rate;
    request.channelCode = channelCode;
    request.portName = port;
    if (PrepareRun(request) != PrepareResult::Ready || !LaunchRun()) return false;
    JoinRun();
    return theRecord.status.load() == STATUS_RUNNING;
}

// One block read from an unpaced box: the cost of the dialogue on this machine's
// pseudo-terminal (a real line adds 95 us per byte), the conversion, publish and transform.
void BM_WorkerRun(benchmark::State& state) {
    sim::Options options;
    options.fast = true;
    sim::SimulatedBox box(options);
    if (!box.Start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const int samples = static_cast<int>(state.range(0));
    const int channelCode = static_cast<int>(state.range(1));
    for (auto _ : state) {
        if (!RunOnce(box.DevicePath(), samples, 400000, channelCode)) {
            state.SkipWithError("run did not complete");
            return;
        }
        box.ClearTrace();
    }
    const int words = channelCode == 0x0101 ? 2 * samples : samples;
    state.SetItemsProcessed(state.iterations() * words);
    state.counters["words/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * words, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WorkerRun)
    ->Args({1024, 0x0001})
    ->Args({16384, 0x0001})
    ->Args({16384, 0x0101})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A block that takes 0.5 s to sample (512 samples at 1,000/s, memory read unpaced): the
// processor time of the whole process per second of the run. The wait sleeps on the port,
// so this stays far below one core (1.0).
void BM_SamplingWaitCpu(benchmark::State& state) {
    sim::Options options;
    options.noPace = true;
    sim::SimulatedBox box(options);
    if (!box.Start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    double cpu = 0.0;
    double wall = 0.0;
    for (auto _ : state) {
        const double cpu0 = ProcessCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        if (!RunOnce(box.DevicePath(), 512, 1000, 0x0001)) {
            state.SkipWithError("run did not complete");
            return;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        cpu += ProcessCpuSeconds() - cpu0;
        box.ClearTrace();
    }
    state.counters["cpu_per_wall"] = wall > 0 ? cpu / wall : 0.0;
}
BENCHMARK(BM_SamplingWaitCpu)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sampling wait alone: a block of 65,536 samples at 1,000/s takes 65 s to sample; 0.5 s
// after the start (the box is programmed by then and sampling) the processor time of the whole
// process is taken over 2 s in which nothing but the wait goes on (this thread and the box's
// sleep), then the run is stopped. wait_cpu_share is in cores; stop_ms is how long the stop
// took to end the run.
void BM_SamplingWaitOnlyCpu(benchmark::State& state) {
    sim::Options options;
    options.noPace = true;
    sim::SimulatedBox box(options);
    if (!box.Start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    double cpu = 0.0;
    double wall = 0.0;
    double stop = 0.0;
    for (auto _ : state) {
        theRecord.averagesRequested = 1;
        RunRequest request;
        request.samplesPerBlock = 65536;
        request.rate = 1000;
        request.portName = box.DevicePath();
        if (PrepareRun(request) != PrepareResult::Ready || !LaunchRun()) {
            state.SkipWithError("run did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double cpu0 = ProcessCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        cpu += ProcessCpuSeconds() - cpu0;
        const auto stop0 = std::chrono::steady_clock::now();
        wall += std::chrono::duration<double>(stop0 - wall0).count();
        RequestStop();
        JoinRun();
        stop += std::chrono::duration<double>(std::chrono::steady_clock::now() - stop0).count();
        if (theRecord.status.load() != (STATUS_RUNNING | STATUS_STOPPED)) {
            state.SkipWithError("the run did not end as a stopped run");
            return;
        }
        box.ClearTrace();
    }
    state.counters["wait_cpu_share"] = wall > 0 ? cpu / wall : 0.0;
    state.counters["stop_ms"] = 1000.0 * stop / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SamplingWaitOnlyCpu)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
