#pragma once
// Planning a stepped-sine sweep before anything is sent: the frequencies, for each point the
// generator's and the sample clock's actual frequencies (their words are truncated), the rate
// and block size, the settle time, and the time the whole sweep will take.
//
// Pure functions of the settings; nothing here touches a port or the record.
#include <cstdint>
#include <string>
#include <vector>

namespace response {

// One byte on the line: start bit, 8 data bits, 2 stop bits at 115,200 baud.
inline constexpr double kByteSeconds = 11.0 / 115200.0;
// What a run may use (the acquisition bar's limits and the worker's).
inline constexpr int kMinRate = 1000;
inline constexpr int kMaxRate = 400000;
inline constexpr int kMinSamples = 64;
inline constexpr int kMaxSamples = 1048576;
// Samples per period of the tone: at least this many wherever the rate allows it ...
inline constexpr double kPreferredSamplesPerPeriod = 4.0;
// ... and never fewer than this (above 100 kHz the rate limit forces it; above 160 kHz no
// point can be measured).
inline constexpr double kMinSamplesPerPeriod = 2.5;
// Fixed costs of the program's side, measured on the serial code: opening a port waits 10 ms
// for the line to settle, and the end of every run drains the line for 10 ms.
inline constexpr double kPortOpenSeconds = 0.010;
inline constexpr double kDrainSeconds = 0.010;
// Every exchange (a command byte and its echo, a read request and its answer) also waits for
// the other side to wake up and answer, and for this side to wake up for the answer: about
// 90 µs per exchange, measured from wire traces of sweeps on the simulated box over a
// pseudo-terminal (median 284 µs against the 191 µs of the two byte times). Thousands of
// exchanges make a sweep's time, so this is a large part of what the line's limit leaves out.
inline constexpr double kTurnaroundSeconds = 90e-6;

struct SweepSettings {
    double start = 10.0;      // Hz
    double stop = 10000.0;    // Hz
    int points = 31;          // in total; used when perDecade is 0
    int perDecade = 0;        // points per decade (log sweeps), overrides points when > 0
    bool linear = false;      // linear instead of logarithmic spacing
    double amplitude = 1.0;   // V, the generator's amplitude setting (as the analog-output dialog)
    double offset = 0.0;      // V, DAC4
    double settle = -1.0;     // s; negative: the larger of 10 ms and 5 periods
    int cycles = 8;           // whole periods of the tone in every block, at least
    int averages = 1;         // blocks per point
    int refInput = 1;         // 1..4, the generator's own signal
    int responseInput = 5;    // 5..8, the device's output
};

// What is wrong with the settings, or "" when a sweep can be planned from them.
std::string CheckSettings(const SweepSettings& settings);

// The requested frequencies, start first: `points` of them (log or linear), or for a log
// sweep with perDecade, every 1/perDecade of a decade from start and stop as the last one.
std::vector<double> SweepFrequencies(const SweepSettings& settings);

// The generator's word for `hertz` and the frequency it really makes (120 MHz · word / 2^32).
std::uint32_t GeneratorWord(double hertz);
double ActualGeneratorHertz(double hertz);
// The samples per second the box really takes at `rate`: its clock is programmed to 32·rate
// through the same truncated word.
double ActualSampleRate(int rate);

struct PointPlan {
    double requestedHz = 0.0;
    double hertz = 0.0;        // actual
    std::uint32_t word = 0;    // the generator's tuning word
    int rate = 0;              // as the run asks for it
    double actualRate = 0.0;   // as the box samples
    int samples = 0;           // N per channel
    double periods = 0.0;      // of the tone in one block
    double samplesPerPeriod = 0.0;
    double settle = 0.0;       // s
    double lineSeconds = 0.0;  // bytes on the line, sampling and settling of this point
    double seconds = 0.0;      // predicted, with the program's fixed costs
};

// The plan of one point: among the allowed rates and block sizes the pair with the least time
// that keeps kPreferredSamplesPerPeriod (or at least kMinSamplesPerPeriod) and `cycles` whole
// periods. false with the reason when no pair does (frequency too high or too low).
bool PlanPoint(double hertz, const SweepSettings& settings, PointPlan& plan, std::string& error);

struct SweepPlan {
    SweepSettings settings;
    std::vector<PointPlan> points;
    double lineSeconds = 0.0;  // the line's limit: bytes at 115,200 8N2, sampling, settling
    double seconds = 0.0;      // predicted: the line's limit plus the fixed costs of each run
};

bool PlanSweep(const SweepSettings& settings, SweepPlan& plan, std::string& error);

// The line time and predicted time of the pieces (also used by the plan):
// setting the generator's amplitude and offset once (two 'D' commands) ...
double SetupLineSeconds();
// ... its frequency before each point (one 'F' command) ...
double FrequencyLineSeconds();
// ... and one run of one block of N pairs: 'F' and 'c', then 'a', 's', the completion byte,
// 'a', 'm', N/2 requests of 8 bytes and ESC; every command byte waits for its echo.
double RunLineSeconds(int samples, double actualRate);
// The exchanges of the same pieces, each of which waits kTurnaroundSeconds beyond its bytes:
// a command byte and its echo, or a read request and its 8 bytes.
inline constexpr int kSetupExchanges = 2 * 5;
inline constexpr int kFrequencyExchanges = 7;
int RunExchanges(int samples);

}  // namespace response
