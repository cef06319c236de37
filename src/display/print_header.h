#pragma once
// The line at the top of a printed page that says what the page shows: document, when it was
// printed, and the run's settings, so that a sheet found on a desk later still says what it
// is. UTF-8; no Qt.
#include <string>

struct PrintHeaderInfo {
    std::string document;  // "QEL1", or the file's name
    std::string printed;   // date and time of printing, as the caller formats it
    int rate = 0;          // samples per second
    int samplesPerBlock = 0;
    int channel1 = 0;  // 0 off, 1 .. 4
    int channel2 = 0;  // 0 off, 1 .. 4 for inputs 5 .. 8
    int window = 0;    // WindowKind
    int averagesDone = 0;
    std::string cursors;  // the cursors' values when they are shown, else empty
};

// "QEL1 · 2026-12-16 20:05 · 20,000 samples/s · 1,024 samples · inputs 1, 5 · Rectangular window
// · 4 averages · A: ... B: ..."
std::string PrintHeaderText(const PrintHeaderInfo& info);
