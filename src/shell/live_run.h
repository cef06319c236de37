#pragma once
// The last run the live record holds, kept as a value the moment the run ends, and what to do
// with the record after a Start that published nothing.
//
// The record is the worker's: a later Start rewrites its axes and clears its spectra before
// the worker has published anything, so the last run's values are kept here, taken while no
// run is active. A Start that fails before its first block (or is stopped before it) gets the
// last run back into the record, so every window that shows the record shows what it did.
//
// User-interface thread only.
#include <memory>

struct MeasurementData;

namespace live_run {

// The last run with at least one published block, with its own N, rate, inputs and settings;
// null when the program has made none (or only runs that published nothing).
std::shared_ptr<const MeasurementData> Last();

// A run has just ended (`running` is 0): keeps it when it published a block and returns true;
// otherwise puts the last kept run back into the record (or leaves the record showing nothing
// when there is none), keeping the status word of the attempt, and returns false.
bool Ended();

}  // namespace live_run
