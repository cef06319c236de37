#pragma once
// The axes of the frequency-response charts (no Qt): a logarithmic frequency axis whose
// decades are labelled in hertz as engineers write them (10, 100, 1k, 10k), a linear value
// axis with steps of 1, 2 or 5 times a power of ten (phase in steps of 15°, 45° or 90° and
// their multiples), and the readout texts of a point.
#include <string>
#include <vector>

struct AxisTick {
    double value = 0.0;
    bool major = false;  // labelled (a decade, or every step of a linear axis)
    std::string label;   // "" for minor ticks
};

// Ticks for frequencies lo..hi (Hz, both > 0): every decade is major and labelled, 2..9 times
// a decade are minor; decades only when the range spans more than six of them.
std::vector<AxisTick> LogFrequencyTicks(double lo, double hi);
// "0.1", "1", "10", "100", "1k", "10k", "100k", "1M": a decade's label.
std::string DecadeLabel(double hertz);

// Widens lo..hi to whole steps and returns the ticks (at most about `maxTicks` of them).
// degrees: steps of 15, 30, 45, 90, 180, ... for a phase axis. An empty or flat range is
// widened around its value first.
std::vector<AxisTick> LinearTicks(double& lo, double& hi, int maxTicks, bool degrees);

// "999.989 Hz", "1.21 kHz": three to six significant digits and an SI prefix for hertz.
std::string HertzText(double hertz);
// "79.6 µs", "1.2 ms", "0 s": a time with an SI prefix, three significant digits.
std::string SecondsText(double seconds);
