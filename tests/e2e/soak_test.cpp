// A long averaging run on the fast simulated box: 1,000 blocks of 65,536 samples, after which the
// record holds the mean of them all, and the process's resident memory (from /proc/self/statm)
// did not grow between the 100th and the 1,000th block.
//
// Labelled "soak": scripts/test.sh runs it only when asked (--soak); .ci/run runs it as a step
// of its own. QEL_SOAK_BLOCKS sets another number of blocks for a quick look.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "run_helpers.h"
#include "sim/simulated_box.h"

namespace {

using namespace std::chrono_literals;

constexpr int kSamples = 65536;
constexpr int kDefaultBlocks = 1000;
constexpr int kFirstMeasuredBlock = 100;
// Allocator noise: a few pages. A leak of even one byte per data request would grow the
// process by 16,384 bytes a block, 14 MiB over the 900 blocks measured.
constexpr long kAllowedGrowthBytes = 256 * 1024;

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

int BlocksDone() {
    CSingleLock lock(&spectrumLock, true);
    return theRecord.averagesDone;
}

int Blocks() {
    if (const char* text = std::getenv("QEL_SOAK_BLOCKS")) {
        const int blocks = std::atoi(text);
        if (blocks > 0) return blocks;
    }
    return kDefaultBlocks;
}

TEST(Soak, AThousandBlocksOf65536SamplesInConstantMemory) {
    const int blocks = Blocks();
    ResetRecord();
    sim::Options options;
    options.fast = true;
    // The test's own wire trace would otherwise grow with every byte (16 M entries by default).
    options.traceLimit = 4096;
    sim::SimulatedBox box(options);
    ASSERT_TRUE(box.Start());

    theRecord.averagesRequested = blocks;
    RunRequest request;
    request.samplesPerBlock = kSamples;
    request.rate = 400000;
    request.portName = box.DevicePath();
    ASSERT_EQ(PrepareRun(request), PrepareResult::Ready);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(LaunchRun());

    const int measuredFrom = std::min(kFirstMeasuredBlock, blocks);
    long residentAtFirst = 0;
    long residentPeak = 0;
    int lastReported = 0;
    while (theRecord.running.load() != 0) {
        std::this_thread::sleep_for(20ms);
        const int done = BlocksDone();
        if (residentAtFirst == 0 && done >= measuredFrom) residentAtFirst = ResidentBytes();
        if (residentAtFirst != 0) residentPeak = std::max(residentPeak, ResidentBytes());
        if (done >= lastReported + 100) {
            lastReported = done - done % 100;
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("[ soak     ] block %d of %d after %.0f s, resident %ld KiB\n", done, blocks, seconds,
                        ResidentBytes() / 1024);
            std::fflush(stdout);
        }
    }
    JoinRun();
    const long residentAtEnd = ResidentBytes();
    if (residentAtFirst == 0) residentAtFirst = residentAtEnd;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "[ soak     ] %d blocks in %.0f s (%.1f ms a block); resident at block %d: %ld KiB, at the "
        "end: %ld KiB, peak: %ld KiB\n",
        blocks, seconds, 1000.0 * seconds / blocks, measuredFrom, residentAtFirst / 1024,
        residentAtEnd / 1024, std::max(residentPeak, residentAtEnd) / 1024);

    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING);
    EXPECT_EQ(BlocksDone(), blocks);
    EXPECT_EQ(theRecord.averagesRequested, 1);
    EXPECT_LE(residentAtEnd - residentAtFirst, kAllowedGrowthBytes);
    EXPECT_LE(std::max(residentPeak, residentAtEnd) - residentAtFirst, kAllowedGrowthBytes);
    // The mean of the spectra is a finite, non-negative power in every bin but bin 0.
    CSingleLock lock(&spectrumLock, true);
    EXPECT_EQ(theRecord.spectrum1[0], 0.0);
    for (int k = 1; k < kSamples / 2; ++k) {
        ASSERT_TRUE(std::isfinite(theRecord.spectrum1[k])) << k;
        ASSERT_GE(theRecord.spectrum1[k], 0.0) << k;
    }
}

}  // namespace
