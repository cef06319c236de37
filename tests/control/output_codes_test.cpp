// Output bytes from values: DAC codes, tuning words, the analog-output sequence, relay byte, ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "control/output_codes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Converting NaN or an out-of-range double to an integer is undefined in C++, so the infinity,
// 1e300 and NaN rows hold only if the value is bounded, and NaN dealt with, before the cast. The
// lower bound depends on the channel: Dac4 and Amplitude share the 1.16 divisor, yet -10 V gives
// -28248 on Dac4 while Amplitude stops at 0. The rows -1.0 and -0.0002 tell truncation from
// flooring, which would give -3277 and -1.
TEST(DacCode, TruncatesScalesAndClampsPerChannel) {
    struct Case {
        DacChannel channel;
        double volts;
        int code;
    } cases[] = {
        // V / 10 * 32768, integer part toward zero.
        {DacChannel::Dac1, 5.0, 16384},
        {DacChannel::Dac1, -1.0, -3276},  // -3276.8
        {DacChannel::Dac1, 10.0, 32767},  // 32768 clamped
        {DacChannel::Dac1, -10.0, -32768},
        {DacChannel::Dac1, -0.0002, 0},  // -0.65536 toward zero
        {DacChannel::Dac2, 2.5, 8192},
        {DacChannel::Dac2, 11.0, 32767},
        // V / 1.16 / 10 * 32768.
        {DacChannel::Dac4, 1.0, 2824},      // 2824.83
        {DacChannel::Dac4, -10.0, -28248},  // -28248.28; negative offsets are allowed
        {DacChannel::Amplitude, 1.0, 2824},
        {DacChannel::Amplitude, 10.0, 28248},
        {DacChannel::Amplitude, 0.0, 0},
        {DacChannel::Amplitude, -1.0, 0},      // the amplitude never goes negative
        {DacChannel::Amplitude, 12.0, 32767},  // 33898 clamped
        // Values no dialog lets through still give a defined code.
        {DacChannel::Dac1, kInf, 32767},
        {DacChannel::Dac1, -kInf, -32768},
        {DacChannel::Dac4, 1e300, 32767},
        {DacChannel::Amplitude, -kInf, 0},
        {DacChannel::Dac1, kNaN, 0},
        {DacChannel::Amplitude, kNaN, 0},
    };
    for (const Case& c : cases) {
        // A failed EXPECT lets the loop go on, so the message has to name the row; the cast prints
        // the channel as a number.
        EXPECT_EQ(DacCode(c.channel, c.volts), c.code)
            << "channel " << static_cast<int>(c.channel) << ", " << c.volts << " V";
    }
}

TEST(TuningWord, IsTheIntegerPartOfTwoToThe32TimesFOver120MHz) {
    EXPECT_EQ(TuningWord(1000.0), 35791u);        // 35791.39
    EXPECT_EQ(TuningWord(2000000.0), 71582788u);  // 71582788.27, the largest accepted
    // The one row whose fraction is above one half, so it alone tells truncation from rounding,
    // which would give 36.
    EXPECT_EQ(TuningWord(1.0), 35u);              // 35.79
    EXPECT_EQ(TuningWord(0.0), 0u);
}

TEST(AnalogOutputSequence, DefaultsGiveTheTwentySevenBytesInOrder) {
    // The order is part of the contract: selector 0x03 goes out before 0x02, so the commands do
    // not follow selector order.
    const Bytes expected = {
        0x24, 0x44, 0x00, 0x00, 0x00,              // DAC1 0 V
        0x24, 0x44, 0x01, 0x00, 0x00,              // DAC2 0 V
        0x24, 0x44, 0x03, 0x00, 0x00,              // DAC4 0 V
        0x24, 0x44, 0x02, 0x0B, 0x08,              // amplitude 1 V: 2824
        0x24, 0x46, 0x00, 0x00, 0x8B, 0xCF, 0x00,  // 1000 Hz: 35791, sine generator
    };
    EXPECT_EQ(AnalogOutputSequence(AnalogOutputValues{}), expected);
}

TEST(AnalogOutputSequence, ExtremeValuesGoOutHighByteFirst) {
    AnalogOutputValues values;
    values.dac1 = 10.0;               // 7F FF
    values.dac2 = -10.0;              // 80 00
    values.dac4 = -1.0;               // -1 / 1.16 / 10 * 32768 = -2824.8 -> -2824 = F4 F8
    values.ddsAmplitude = 10.0;       // 6E 58
    values.ddsFrequency = 2000000.0;  // 04 44 44 44
    // Negative codes travel as 16-bit two's complement: 65536 - 2824 = 62712 = F4 F8.
    const Bytes expected = {0x24, 0x44, 0x00, 0x7F, 0xFF, 0x24, 0x44, 0x01, 0x80,
                            0x00, 0x24, 0x44, 0x03, 0xF4, 0xF8, 0x24, 0x44, 0x02,
                            0x6E, 0x58, 0x24, 0x46, 0x04, 0x44, 0x44, 0x44, 0x00};
    EXPECT_EQ(AnalogOutputSequence(values), expected);

    // The DAC fields keep their values, so the first 15 bytes are unchanged and only the later
    // ones are compared below. Small values show that leading zero bytes are still sent.
    values.ddsAmplitude = 0.0;
    values.ddsFrequency = 1.0;
    const Bytes sequence = AnalogOutputSequence(values);
    // The amplitude command starts at offset 15, after three five-byte commands, which puts its
    // code at 18 and 19. The extra parentheses keep the macro from splitting the braced list at
    // its commas.
    EXPECT_EQ(Bytes(sequence.begin() + 18, sequence.begin() + 20), (Bytes{0x00, 0x00}));
    // Offsets 22 to 25 hold the tuning word, 35 = 0x23, and 26 the closing generator byte.
    EXPECT_EQ(Bytes(sequence.begin() + 22, sequence.end()), (Bytes{0x00, 0x00, 0x00, 0x23, 0x00}));
}

TEST(RelaySequence, StateByteHasRelayAInBitZeroAndRelayBInBitOne) {
    EXPECT_EQ(RelaySequence(false, false), (Bytes{0x24, 0x56, 0x00}));
    EXPECT_EQ(RelaySequence(true, false), (Bytes{0x24, 0x56, 0x01}));
    EXPECT_EQ(RelaySequence(true, true), (Bytes{0x24, 0x56, 0x03}));
    // With one relay on in each of two rows, swapped bits would show up.
    EXPECT_EQ(RelaySequence(false, true), (Bytes{0x24, 0x56, 0x02}));
}

// A value can fail here and still have a code: 10.001 is refused, though DacCode clamps voltages
// above 10. Every comparison with NaN is false, so the check must accept what lies inside the
// limits; rejecting what lies outside would let NaN pass.
TEST(InRange, AcceptsTheDialogsRangesInclusiveAndNothingElse) {
    struct Case {
        double AnalogOutputValues::*field;
        double value;
        bool accepted;
    } cases[] = {
        {&AnalogOutputValues::dac1, -10.0, true},
        {&AnalogOutputValues::dac1, 10.0, true},
        {&AnalogOutputValues::dac1, 10.001, false},
        {&AnalogOutputValues::dac2, -10.5, false},
        {&AnalogOutputValues::dac4, -10.0, true},
        {&AnalogOutputValues::dac4, 10.01, false},
        {&AnalogOutputValues::ddsAmplitude, 0.0, true},
        {&AnalogOutputValues::ddsAmplitude, 10.0, true},
        {&AnalogOutputValues::ddsAmplitude, -0.1, false},
        {&AnalogOutputValues::ddsFrequency, 0.0, true},
        {&AnalogOutputValues::ddsFrequency, 2000000.0, true},
        {&AnalogOutputValues::ddsFrequency, 2000000.5, false},
        {&AnalogOutputValues::dac1, kNaN, false},
        {&AnalogOutputValues::ddsFrequency, kInf, false},
    };
    // The rows below rely on this: each changes one field of the defaults, so a refusal can be
    // blamed on that field.
    EXPECT_TRUE(InRange(AnalogOutputValues{}));
    for (const Case& c : cases) {
        // Built anew for each row so that no earlier value carries over.
        AnalogOutputValues values;
        values.*c.field = c.value;
        EXPECT_EQ(InRange(values), c.accepted) << c.value;
    }
}

}  // namespace
