#pragma once
// How far a run has come and how long it still takes, for the status bar: pure arithmetic over
// what the window can see (the record's counters and the time since the block began), no Qt.
//
// A block takes its sampling time, N / rate, in which the box says nothing, and then its
// read-back over the line: per four sample words one request byte out and eight bytes back, each
// byte 11 bit times (start, 8 data, 2 stop) at 115,200 baud. The few bytes of the commands that
// start a block are left out (well under a millisecond each).
#include <string>

namespace run_progress {

inline constexpr double kBaud = 115200.0;
inline constexpr int kBitsPerByte = 11;

// N / rate: how long the box samples one block (0 for a rate of 0 or less).
double SamplingSeconds(int samplesPerBlock, int rate);
// How long one block takes to read back: N words, 2N with both channels on.
double ReadBackSeconds(int samplesPerBlock, bool twoChannels);

struct Input {
    int blocksDone = 0;       // finished blocks
    int blocks = 1;           // blocks the run makes; 0: continuous
    int samplesPerBlock = 0;  // N
    int rate = 0;             // samples per second
    bool twoChannels = false;
    int samplesRead = 0;          // of the block under way, as read back (0 while it samples)
    double secondsInBlock = 0.0;  // since the block under way began
};

struct Progress {
    int block = 1;              // the block under way, from 1
    int blocks = 0;             // 0: continuous
    bool reading = false;       // read-back under way (else sampling)
    int percent = 0;            // of the current phase, 0 .. 100
    double runFraction = 0.0;   // of the whole run (of the block for a continuous one), 0 .. 1
    double secondsLeft = -1.0;  // until the run ends; -1 for a continuous run
};

Progress Estimate(const Input& input);

// "1 min 20 s", "45 s", "0 s", "2 h 05 min": whole seconds, rounded up so that "0 s" means done.
std::string Duration(double seconds);

// "Block 3 of 10 · sampling 45 % · 1 min 20 s left"; "Block 17 · reading 60 %" for a continuous
// run, which has no end to count to. UTF-8.
std::string Text(const Progress& progress);

}  // namespace run_progress
