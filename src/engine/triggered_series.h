#pragma once
// The trigger of a run: which blocks the worker shows, where their crossing lies, and the
// average of the triggered blocks aligned at their crossings. The spectra are not affected:
// every block is folded into them whatever the trigger decides.
#include <memory>

#include "analysis/trigger.h"

// The trigger as Start hands it to the run (a field of the record, like the window).
struct TriggerRun {
    int enabled = 0;           // 0: no trigger, every block shown as it is (the default)
    int channel = 1;           // 1 or 2: the series searched
    double level = 0.0;        // V
    int slope = 0;             // TriggerSlope
    double hysteresis = 0.0;   // V, 0 or more
    double position = 0.1;     // the share of the block before the trigger point, 0 .. 1
    int mode = 0;              // TriggerMode: auto, normal, single
    int averageTime = 0;       // 1: publish the aligned average of the triggered blocks
};

// Whether the settings can run: finite level, hysteresis 0 or more, position 0 .. 1, a known
// slope and mode, and a channel that the run measures (channel1/channel2 the inputs, 0 = off).
bool TriggerRunValid(const TriggerRun& trigger, int channel1, int channel2);

// One run's trigger state. Not shared: the worker owns it.
class TriggeredSeries {
public:
    // n samples per block; dual when both channels are measured. May throw std::bad_alloc
    // (the aligned averages need n values per channel).
    TriggeredSeries(const TriggerRun& trigger, int n, bool dual);

    struct Outcome {
        bool publish = true;        // false: keep the series shown (Normal or Single waiting)
        const double* a = nullptr;  // what to publish for each channel
        const double* b = nullptr;
        double point = -1.0;        // the crossing's index in what is published; -1 untriggered
        int samples = 0;            // how many of the published samples hold data
        int blocks = 0;             // blocks averaged into it
    };
    // Searches the block (a, b: the channels' volts, b null in single-channel runs) and says
    // what to publish. The pointers stay valid until the next call.
    Outcome Next(const double* a, const double* b);
    // Single mode has shown its triggered block: the run is over.
    bool Done() const { return m_sequence.Done(); }

private:
    TriggerRun m_run;
    TriggerSettings m_settings;
    int m_n;
    bool m_dual;
    TriggerSequence m_sequence;
    std::unique_ptr<TriggeredAverage> m_averageA;
    std::unique_ptr<TriggeredAverage> m_averageB;
    std::unique_ptr<double[]> m_outA;
    std::unique_ptr<double[]> m_outB;
};
