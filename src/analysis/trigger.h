#pragma once
// The trigger: where a block crosses a level, to a fraction of a sample, and the average of
// triggered blocks aligned at their crossings.
//
// A rising crossing is the first sample at or above the level after the signal has been below
// level - hysteresis (falling: at or below the level after being above level + hysteresis), so
// noise that stays within the hysteresis of the level cannot trigger twice. The crossing time
// lies between that sample and the one before, found on the band-limited interpolation of the
// samples (InterpolateSample), not on the straight line between them.
#include <optional>
#include <vector>

enum class TriggerSlope : int { kRising = 0, kFalling = 1 };

// What happens to the picture when a block has no crossing.
enum class TriggerMode : int {
    kAuto = 0,    // the untriggered block is shown
    kNormal = 1,  // the last triggered block stays
    kSingle = 2,  // the run stops after the first triggered block
};

struct TriggerSettings {
    double level = 0.0;       // V
    TriggerSlope slope = TriggerSlope::kRising;
    double hysteresis = 0.0;  // V, 0 or more
    double position = 0.1;    // the share of the block before the trigger point, 0 .. 1
};

// The pre-trigger length in samples: position * n, rounded (the trigger point's index in an
// aligned block).
int PreTriggerSamples(const TriggerSettings& settings, int n);

// The first crossing in x[0 .. n-1] whose time (in samples, from x[0]) is at or past the
// pre-trigger length; nothing when there is none.
std::optional<double> FindTriggerCrossing(const double* x, int n, const TriggerSettings& settings);

// The samples' value at time t (in samples, 0 <= t <= n - 1) by a windowed-sinc interpolation
// of 32 taps, normalised to unit gain at DC; at whole t it is the sample itself. Flat within
// 1e-4 up to a tenth of the sample rate, and white noise keeps its power.
double InterpolateSample(const double* x, int n, double t);

// Averages triggered blocks of n samples aligned at their crossings. Sample j of the result
// lies j - pre samples from the crossing (pre = PreTriggerSamples); each block contributes
// the interpolated values that fall inside it, so the edges may rest on fewer blocks.
class TriggeredAverage {
public:
    TriggeredAverage(int n, int pre);
    void Add(const double* x, double crossing);
    int Blocks() const { return m_blocks; }
    // The average (n values); NaN where no block reached.
    std::vector<double> Values() const;

private:
    int m_n;
    int m_pre;
    int m_blocks = 0;
    std::vector<double> m_sum;
    std::vector<int> m_count;
};

// Auto, Normal and Single for a run of blocks: what to show after each block.
class TriggerSequence {
public:
    explicit TriggerSequence(TriggerMode mode) : m_mode(mode) {}
    enum class Show { kBlock, kTriggeredBlock, kKeep };
    // Given whether this block has a crossing: kTriggeredBlock to show it aligned, kBlock to
    // show it as it is (Auto without a crossing), kKeep to leave the picture as it was.
    Show Next(bool crossed);
    // Single: a triggered block has been shown, so the run should stop.
    bool Done() const { return m_done; }

private:
    TriggerMode m_mode;
    bool m_done = false;
};

const char* TriggerModeKey(TriggerMode mode);  // "auto", "normal", "single"
