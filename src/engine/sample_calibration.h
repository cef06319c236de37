#pragma once
// From the box's 16-bit sample words to volts. Each channel group of the box has its own
// fixed zero offset and gain, measured on the hardware; the order of the operations is
// kept so that results are the same to the last bit on every build.

// Words beyond this magnitude mean the input was driven past the converter's range.
inline constexpr int kOverrangeLimit = 32760;

// First measurement channel (inputs 1..4): word 68 is 0 V, 31,212 is +10 V.
inline constexpr double FirstChannelVolts(int word) { return (word - 68) * 10.0 / 31144.0; }

// Second measurement channel (inputs 5..8): word -37 is 0 V, 30,722 is +10 V.
inline constexpr double SecondChannelVolts(int word) { return (word + 37) * 10.0 / 30759.0; }

// One step of the converter in volts, of the first group (inputs 1..4) or the second (5..8):
// a spectral line smaller than that is not reported.
inline constexpr double ConverterStepVolts(bool firstGroup) {
    return firstGroup ? FirstChannelVolts(1) - FirstChannelVolts(0) : SecondChannelVolts(1) - SecondChannelVolts(0);
}

inline constexpr bool IsOverrange(int word) { return word < -kOverrangeLimit || word > kOverrangeLimit; }
