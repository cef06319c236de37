#pragma once
// What the status bar says about a run: its progress while it goes and how it ended.
#include <QString>

namespace run_status {

// "Block 3 of 10, 45 %": block counts from 1; percent of the current block, 0 .. 100.
// blocks 0 is a continuous run, which has no end to count to: "Block 3, 45 %".
QString ProgressText(int block, int blocks, int percent);

// Progress from the record's counters: `blocksDone` finished blocks of `blocks` (0: a
// continuous run), and `samplesAcquired` of `samplesPerBlock` in the block under way.
QString ProgressText(int blocksDone, int blocks, int samplesAcquired, int samplesPerBlock);

struct Outcome {
    QString text;  // "Measurement complete", "Stopped", "Overrange", ...
    bool failed;   // the run did not do what was asked: tell the user with a message box too
};

// How a run with the final status word `status` ended.
Outcome DescribeEnd(int status);

}  // namespace run_status
