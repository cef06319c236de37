#pragma once
// The box's output commands as bytes: DAC codes from volts, the synthesiser's tuning word
// from hertz, the five commands that set the analog outputs and the relay command.
// Pure functions; nothing here touches a port.
#include <cstdint>
#include <string>
#include <vector>

// The 'D' command's channel codes.
enum class DacChannel : std::uint8_t {
    Dac1 = 0,       // DC output "Channel 1"
    Dac2 = 1,       // DC output "Channel 2"
    Amplitude = 2,  // amplitude of the sine generator, never negative
    Dac4 = 3,       // offset of the sine generator
};

struct ValueRange {
    double min;
    double max;
    // false for NaN, which lies in no range.
    constexpr bool Contains(double value) const { return value >= min && value <= max; }
};

// What the analog-output dialog and `qel-cli outputs` accept.
inline constexpr ValueRange kDacVoltsRange{-10.0, 10.0};           // DAC1, DAC2, DAC4
inline constexpr ValueRange kAmplitudeVoltsRange{0.0, 10.0};       // sine amplitude
inline constexpr ValueRange kFrequencyHertzRange{0.0, 2000000.0};  // sine frequency

// The five values of the analog outputs, with the dialog's defaults.
struct AnalogOutputValues {
    double dac1 = 0.0;             // V
    double dac2 = 0.0;             // V
    double ddsAmplitude = 1.0;     // V
    double dac4 = 0.0;             // V
    double ddsFrequency = 1000.0;  // Hz
};

// true when every value lies in its range.
bool InRange(const AnalogOutputValues& values);
// One sentence per value outside its dialog's range (NaN included), in the order dac1, dac2,
// amplitude, dac4, frequency: "PREFIXdac1 must be from -10 to 10 V, not 11" with the numbers
// as "%.10g" prints them; empty when everything may be sent. The prefix is "--" for qel-cli's
// options and "" for the Python module's arguments.
std::vector<std::string> AnalogOutputRefusals(const AnalogOutputValues& values, const std::string& prefix);

// The 16-bit code for `volts`: the integer part of V / 10 * 32768 for DAC1 and DAC2, of
// V / 1.16 / 10 * 32768 for DAC4 and the amplitude (the generator's output stage amplifies
// by 1.16), clamped to -32768..32767, and to 0..32767 for the amplitude. NaN gives 0.
std::int16_t DacCode(DacChannel channel, double volts);

// The synthesiser's 32-bit tuning word for `hertz` at its 120 MHz clock: the integer part of
// 2^32 * f / 120e6, saturating at 0 and 0xFFFFFFFF outside the word's range.
std::uint32_t TuningWord(double hertz);

// The 27 bytes that set the analog outputs (four DAC commands of 5 bytes, one frequency
// command of 7), in the order the box receives them:
// DAC1, DAC2, DAC4, amplitude ('$' 'D' channel high low each), then the sine frequency
// ('$' 'F' word big-endian, target 0 = the sine generator).
std::vector<std::uint8_t> AnalogOutputSequence(const AnalogOutputValues& values);

// Bit 0 relay A, bit 1 relay B, the other bits 0.
std::uint8_t RelayStateByte(bool relayA, bool relayB);

// '$' 'V' state.
std::vector<std::uint8_t> RelaySequence(bool relayA, bool relayB);
