// Acquisition under load: how long the host spends on a block beside the time the same block
// takes on the real line, and, with the simulated box pacing its line like the real one, how
// close a block's read-back comes to the line's limit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "sim/pty_pair.h"
#include "sim/simulated_box.h"

namespace {

using Clock = std::chrono::steady_clock;

// One byte on the line: start bit, 8 data bits, two stop bits at 115,200 baud.
constexpr double kByteSeconds = 11.0 / 115200.0;
// A data request (one byte) and its answer (eight) cross the line one after the other.
constexpr double kGroupByteTimes = 9.0;
// Per block: a (6) s (2) a (6) m (2) sent and echoed byte by byte, the completion byte, ESC.
constexpr double kBlockCommandByteTimes = 2.0 * 16.0 + 1.0 + 1.0;

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool Prepare(const std::string& port, int samples, int blocks) {
    theRecord.averagesRequested = blocks;
    RunRequest request;
    request.samplesPerBlock = samples;
    request.rate = 400000;
    request.portName = port;
    return PrepareRun(request) == PrepareResult::Ready;
}

// Line time of one single-channel block of n samples, without the sampling itself.
double LineSecondsPerBlock(int samples) {
    return (kBlockCommandByteTimes + kGroupByteTimes * samples / 4.0) * kByteSeconds;
}

// Averaging runs of 20 blocks on the unpaced box: what a block costs the host (the worker, the
// transforms, the publishing and this machine's pseudo-terminal), next to what the same block
// takes on the real line.
void BM_HostTimePerBlock(benchmark::State& state) {
    sim::Options options;
    options.fast = true;
    options.traceLimit = 4096;
    sim::SimulatedBox box(options);
    if (!box.Start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const int samples = static_cast<int>(state.range(0));
    constexpr int kBlocks = 20;
    double wall = 0.0;
    double cpu = 0.0;
    for (auto _ : state) {
        if (!Prepare(box.DevicePath(), samples, kBlocks)) {
            state.SkipWithError("run refused");
            return;
        }
        const double cpu0 = ProcessCpuSeconds();
        const auto wall0 = Clock::now();
        if (!LaunchRun()) {
            state.SkipWithError("no worker");
            return;
        }
        JoinRun();
        wall += std::chrono::duration<double>(Clock::now() - wall0).count();
        cpu += ProcessCpuSeconds() - cpu0;
        if (theRecord.status.load() != STATUS_RUNNING) {
            state.SkipWithError("run did not complete");
            return;
        }
    }
    const double blocks = static_cast<double>(state.iterations()) * kBlocks;
    state.counters["host_ms_per_block"] = 1000.0 * wall / blocks;
    state.counters["cpu_ms_per_block"] = 1000.0 * cpu / blocks;
    state.counters["line_ms_per_block"] = 1000.0 * LineSecondsPerBlock(samples);
    state.counters["host_per_line"] = wall / blocks / LineSecondsPerBlock(samples);
}
BENCHMARK(BM_HostTimePerBlock)
    ->Arg(1024)
    ->Arg(16384)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One block on the paced box: the read-back from the first group of four samples to the last,
// timed by a watcher of samplesAcquired (which looks every 50 us, so as not to take a
// processor from the worker and the box), against the line's limit of nine byte times a group.
// Arg 1: the box keeps its line's timing by polling, as a UART does, so that what remains
// above the limit is the host's own doing; arg 0: the box sleeps between bytes, and the
// system's wake-up delays on its side add to the line's time.
void BM_PacedReadBack(benchmark::State& state) {
    sim::Options options;  // paced: every byte takes its 11 bit times
    options.traceLimit = 4096;
    options.exactTiming = state.range(1) != 0;
    sim::SimulatedBox box(options);
    if (!box.Start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const int samples = static_cast<int>(state.range(0));
    double measured = 0.0;
    double limit = 0.0;
    for (auto _ : state) {
        if (!Prepare(box.DevicePath(), samples, 1)) {
            state.SkipWithError("run refused");
            return;
        }
        // The count of the run before would satisfy the watcher at once.
        theRecord.samplesAcquired.store(0);
        std::atomic<bool> done{false};
        Clock::time_point firstGroup{}, lastGroup{};
        std::thread watcher([&] {
            while (!done.load() && theRecord.samplesAcquired.load() < 4)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            firstGroup = Clock::now();
            while (!done.load() && theRecord.samplesAcquired.load() < samples)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            lastGroup = Clock::now();
        });
        const bool launched = LaunchRun();
        if (launched) JoinRun();
        done = true;
        watcher.join();
        if (!launched || theRecord.status.load() != STATUS_RUNNING) {
            state.SkipWithError("run did not complete");
            return;
        }
        measured += std::chrono::duration<double>(lastGroup - firstGroup).count();
        limit += (samples / 4 - 1) * kGroupByteTimes * kByteSeconds;
    }
    state.counters["readback_s"] = measured / static_cast<double>(state.iterations());
    state.counters["line_limit_s"] = limit / static_cast<double>(state.iterations());
    state.counters["readback_per_limit"] = measured / limit;
}
// The yardstick for the read-back's excess over the limit: how long a byte written on the
// master side takes to wake a reader waiting on the slave (no program code involved). Every
// group of a memory read waits for such a delivery at least once before its next request.
void BM_PtyDelivery(benchmark::State& state) {
    sim::PtyPair pty;
    if (!sim::OpenPty(pty)) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const int reader = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
    std::vector<double> delays;
    for (auto _ : state) {
        std::atomic<long long> writtenAt{0};
        std::thread waiter([&] {
            pollfd p{reader, POLLIN, 0};
            (void)poll(&p, 1, 1000);
            const long long now = Clock::now().time_since_epoch().count();
            unsigned char byte;
            (void)!read(reader, &byte, 1);
            delays.push_back(std::chrono::duration<double, std::micro>(Clock::duration(now - writtenAt.load()))
                                 .count());
        });
        std::this_thread::sleep_for(std::chrono::microseconds(500));  // the reader is asleep in poll
        writtenAt = Clock::now().time_since_epoch().count();
        const unsigned char byte = 0x5A;
        (void)!write(pty.master, &byte, 1);
        waiter.join();
    }
    close(reader);
    sim::ClosePty(pty);
    std::sort(delays.begin(), delays.end());
    const double median = delays.empty() ? 0 : delays[delays.size() / 2];
    state.counters["median_us"] = median;
    state.counters["per_group"] = median * 1e-6 / (kGroupByteTimes * kByteSeconds);
}
BENCHMARK(BM_PtyDelivery)->Iterations(400)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK(BM_PacedReadBack)->Args({4096, 1})->Args({4096, 0})->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
