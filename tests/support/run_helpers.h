#pragma once
// Shared by the engine and end-to-end tests: a known record before each run, and one whole
// run through the same preparation and launch as the program's Start.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "engine/measurement_record.h"
#include "engine/run_control.h"

// A value no run produces, to see which elements a run did not touch.
inline constexpr double kUntouched = -12345.0;

inline void ResetRecord() {
    JoinRun();
    theRecord.running = 0;
    theRecord.status = 0;
    theRecord.samplesAcquired = 0;
    theRecord.averagesRequested = 1;
    theRecord.averagesDone = 0;
    stopRequested = 0;
    std::fill_n(theRecord.timeSeries1, MAX_SAMPLES, kUntouched);
    std::fill_n(theRecord.timeSeries2, MAX_SAMPLES, kUntouched);
}

struct RunSpec {
    std::string port;
    int samples = 64;
    int rate = 20000;
    int channel1 = 1;  // 0 = off, 1..4
    int channel2 = 0;  // 0 = off, 1..4 (inputs 5..8)
    int averages = 1;
    int window = 0;     // WindowKind
    int averaging = 0;  // AveragingMode
    bool continuous = false;
    TriggerRun trigger{};  // not enabled
};

// Start as the program does it, and return while the worker runs.
inline void LaunchAsStart(const RunSpec& spec) {
    theRecord.averagesRequested = spec.averages;
    RunRequest request;
    request.samplesPerBlock = spec.samples;
    request.rate = spec.rate;
    request.channelCode = spec.channel1 | (spec.channel2 << 8);
    request.portName = spec.port;
    request.window = spec.window;
    request.averaging = spec.averaging;
    request.continuous = spec.continuous;
    request.trigger = spec.trigger;
    ASSERT_EQ(PrepareRun(request), PrepareResult::Ready);
    ASSERT_TRUE(LaunchRun());
}

// Start as the program does it, then wait for the worker to end.
inline void RunToEnd(const RunSpec& spec) {
    LaunchAsStart(spec);
    JoinRun();
    EXPECT_EQ(theRecord.running.load(), 0);
}
