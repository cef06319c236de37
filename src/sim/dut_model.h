#pragma once
// The device under test that the simulated box can put between its sine generator and
// input 5: a few textbook filters and a pure delay, each described by its complex gain.
// Pure functions, so that the box's inputs, the tests and whoever checks a measured response
// against the formula all use the same numbers.
#include <complex>
#include <string>

namespace sim {

struct DutSpec {
    enum class Kind {
        None,      // input 5 is the generator itself
        Lowpass,   // first order, 1 / (1 + j f/fc)
        Highpass,  // first order, (j f/fc) / (1 + j f/fc)
        Lowpass2,  // second order, 1 / (1 - (f/f0)^2 + j f/(f0 Q))
        Bandpass,  // second order, (j f/(f0 Q)) / (1 - (f/f0)^2 + j f/(f0 Q)), 0 dB at f0
        Delay,     // exp(-j 2π f τ)
    };
    Kind kind = Kind::None;
    double hertz = 0.0;    // fc or f0
    double q = 0.0;        // second order only
    double seconds = 0.0;  // delay only
};

// "lowpass:FC", "highpass:FC", "lowpass2:F0:Q", "bandpass:F0:Q", "delay:SECONDS" (or "none");
// frequencies and Q finite and > 0, the delay finite, >= 0 and at most 1 s. On failure
// `out` is untouched and `error` says what is wrong.
bool ParseDut(const std::string& text, DutSpec& out, std::string& error);
// The text ParseDut reads back to the same spec ("none" for no device).
std::string FormatDut(const DutSpec& spec);

// The steady-state complex gain at `hertz` (1 for Kind::None). At 0 Hz it is the gain for DC.
std::complex<double> DutGain(const DutSpec& spec, double hertz);

// The longest time the simulated box allows its second channel to lag the first.
inline constexpr double kMaxSkewSeconds = 1.0;
// A skew of channel 2 against channel 1 (s): finite and within ±kMaxSkewSeconds.
bool ValidSkew(double seconds);
// The whole text as such a skew ("2.5e-6"); false (and `seconds` untouched) otherwise.
bool ParseSkew(const std::string& text, double& seconds);

}  // namespace sim
