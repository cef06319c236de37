#pragma once
// Starting and stopping runs: shared by the GUI's Start/Stop and by qel-cli, so that there
// is one implementation of what Start does to the record.
#include <string>

#include "engine/triggered_series.h"

struct RunRequest {
    int samplesPerBlock = 1024;  // already normalised: power of two 64 .. MAX_SAMPLES
    int rate = 20000;            // already clamped: 1000 .. 400000
    int channelCode = 1;         // first group in bits 0-7, second in bits 8-15 (0 = off)
    std::string portName = "COM1";
    // Run parameters; the defaults are the plain spectrum: rectangular, linear mean, a fixed
    // number of blocks.
    int window = 0;          // WindowKind
    int averaging = 0;       // AveragingMode
    bool continuous = false;  // blocks until Stop
    TriggerRun trigger;       // not enabled by default
};

enum class PrepareResult { Ready, NoChannel };

// Start's preparation, UI thread, only while no run is active. With no channel it writes
// nothing and returns NoChannel. Otherwise clears stopRequested, status and the last run's
// failure detail (run_failure.h), stores N and rate, fills the time and frequency axes and
// clears the spectra for i < N, stores the channels and the run parameters (window, averaging,
// continuous) and copies the port name into runPortName. Lowers the stop notice with
// stopRequested.
PrepareResult PrepareRun(const RunRequest& request);

// Sets running and launches the worker on the program's acquisition thread handle.
// false (and running back to 0) when the thread cannot be created; false with nothing
// touched when a run is already active.
bool LaunchRun();

// Stop: raises stopRequested and then the stop notice; does not wait. One lock-free store
// and one write(2), so it may also be called from a signal handler.
void RequestStop();

// Waits for the worker thread of the last run to end (returns at once when none runs).
// LaunchRun and JoinRun belong to one thread (the user-interface or main thread).
void JoinRun();

// The wall-clock time in whole seconds since 1970-01-01 UTC, for runStarted and runFinished.
long long UtcSecondsNow();
