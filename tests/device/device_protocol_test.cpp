// The box's command framing: frequency words, channel codes, byte order and whole commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/protocol.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The fractions matter here: 458,129,844.9 must come out as ...844 and 1,145,324.6 as ...324, so a
// version that rounds to nearest fails on the first two rows.
TEST(FrequencyWord, SampleClockOfKnownRatesGoesOutBigEndian) {
    struct Case {
        int rate;
        std::uint32_t word;
        std::array<std::uint8_t, 4> bytes;
    };
    // w = trunc(2^32 * 32 * rate / 120e6); e.g. 2^32 * 12.8e6 / 120e6 = 458,129,844.9.
    const Case cases[] = {
        {400000, 458129844u, {0x1B, 0x4E, 0x81, 0xB4}},
        {1000, 1145324u, {0x00, 0x11, 0x79, 0xEC}},
        {20000, 22906492u, {0x01, 0x5D, 0x86, 0x7C}},  // the worked example's 640 kHz clock
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        // The sample clock runs at 32 times the sample rate, so 20,000 samples/s asks for 640,000
        // Hz.
        const std::uint32_t w = proto::FrequencyWord(32.0 * c.rate);
        EXPECT_EQ(w, c.word);
        EXPECT_EQ(proto::BigEndian32(w), c.bytes);
    }
}

TEST(FrequencyWord, TruncatesAndSaturatesInsteadOfOverflowing) {
    // 1000 Hz: 2^32 * 1000 / 120e6 = 35,791.39 -> 35,791 (0x8BCF, as the sine output sends it).
    EXPECT_EQ(proto::FrequencyWord(1000.0), 35791u);
    EXPECT_EQ(proto::FrequencyWord(0.0), 0u);
    // Values whose word does not fit are clamped to the ends of the range.
    EXPECT_EQ(proto::FrequencyWord(-5.0), 0u);
    // 120 MHz gives exactly 2^32, one more than 32 bits can hold; a plain wrap would turn it into
    // 0.
    EXPECT_EQ(proto::FrequencyWord(120e6), 0xFFFFFFFFu);
    // Converting a double that is out of range to an integer is undefined in C++, so the limit has
    // to be applied before the cast.
    EXPECT_EQ(proto::FrequencyWord(1e300), 0xFFFFFFFFu);
    // NaN compares false with both limits, so range checks alone can let it through to the cast;
    // it must give 0.
    EXPECT_EQ(proto::FrequencyWord(std::nan("")), 0u);
}

// Each group fills two bits with its input number minus one, the first group in the low pair. An
// off group gives -1 & 3 = 3, the same bits as its fourth input: (4, 0) and (0, 0) both give 0x0F.
// Only the mode tells them apart, with bit 0 set for the first group and bit 1 for the second, so
// code and mode must be sent together.
TEST(ChannelCode, OffGroupContributesThreeAndModeSaysWhichAreOn) {
    struct Case {
        int ch1, ch2;
        std::uint8_t code;
        int mode;
    };
    const Case cases[] = {
        {0, 3, 0x0B, 2},  // only input 7: (-1 & 3) | ((3 - 1) << 2) = 3 | 8
        {2, 4, 0x0D, 3},  // inputs 2 and 8: 1 | (3 << 2)
        {1, 0, 0x0C, 1},  // input 1, second group off: 0 | (3 << 2)
        {4, 1, 0x03, 3},  // inputs 4 and 5
        {0, 0, 0x0F, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ch1 << "," << c.ch2);
        EXPECT_EQ(proto::ChannelCode(c.ch1, c.ch2), c.code);
        EXPECT_EQ(proto::ChannelMode(c.ch1, c.ch2), c.mode);
    }
}

TEST(SampleWord, TwosComplementHighByteFirst) {
    EXPECT_EQ(proto::SampleWord(0x7F, 0xFF), 32767);
    EXPECT_EQ(proto::SampleWord(0x80, 0x00), -32768);
    EXPECT_EQ(proto::SampleWord(0x7F, 0xF8), 32760);
    EXPECT_EQ(proto::SampleWord(0x80, 0x08), -32760);
    // The sign has to be carried beyond 16 bits: joining the bytes in an int without that would
    // give 65535.
    EXPECT_EQ(proto::SampleWord(0xFF, 0xFF), -1);
    // 68 is the word that the first group reads at 0 V in the acquisition test of the serial port.
    EXPECT_EQ(proto::SampleWord(0x00, 0x44), 68);
}

TEST(Commands, WorkedExampleAndBlockSize) {
    // Rate 20,000, first group input 1, second off, N = 1,024.
    EXPECT_THAT(proto::SetFrequencyCommand(proto::FrequencyWord(640000.0), proto::kTargetSampleClock),
                ElementsAre(0x24, 0x46, 0x01, 0x5D, 0x86, 0x7C, 0x01));
    EXPECT_THAT(proto::ConfigureCommand(proto::ChannelCode(1, 0), proto::ChannelMode(1, 0), 1024),
                ElementsAre(0x24, 0x63, 0x00, 0x0C, 0x01, 0x00, 0x00, 0x04, 0x00));
    // 1,048,576 is 0x00100000, so this size sets a byte that 1,024 leaves at zero and shows that
    // the count goes out as four bytes, high byte first.
    EXPECT_THAT(proto::ConfigureCommand(0x0D, 3, 1048576),
                ElementsAre(0x24, 0x63, 0x00, 0x0D, 0x03, 0x00, 0x10, 0x00, 0x00));
    EXPECT_THAT(proto::AddressCommand(), ElementsAre(0x24, 0x61, 0, 0, 0, 0));
    EXPECT_THAT(proto::SampleCommand(), ElementsAre(0x24, 0x73));
    EXPECT_THAT(proto::MemoryReadCommand(), ElementsAre(0x24, 0x6D));
}

TEST(Commands, OutputCommands) {
    // Codes of the analog outputs go out as 16-bit two's complement, high byte first.
    EXPECT_THAT(proto::DacCommand(2, 2824), ElementsAre(0x24, 0x44, 0x02, 0x0B, 0x08));
    // -3276 is 65536 - 3276 = 62260 = 0xF334 on the wire.
    EXPECT_THAT(proto::DacCommand(0, -3276), ElementsAre(0x24, 0x44, 0x00, 0xF3, 0x34));
    EXPECT_THAT(proto::DacCommand(1, -32768), ElementsAre(0x24, 0x44, 0x01, 0x80, 0x00));
    // The target follows the word as the last byte: 0 here, 1 for the sample clock.
    EXPECT_THAT(proto::SetFrequencyCommand(35791u, proto::kTargetSineGenerator),
                ElementsAre(0x24, 0x46, 0x00, 0x00, 0x8B, 0xCF, 0x00));
    EXPECT_THAT(proto::RelayCommand(3), ElementsAre(0x24, 0x56, 0x03));
}

// Ties the table of argument counts to the builders, so that a length changed on one side only is
// caught. The list is kept by hand: a new command is covered only once it is added here.
TEST(Commands, ArgumentCountMatchesEveryBuiltCommand) {
    const std::vector<std::vector<std::uint8_t>> commands = {proto::SetFrequencyCommand(1, 0),
                                                             proto::ConfigureCommand(0, 1, 64),
                                                             proto::AddressCommand(),
                                                             proto::SampleCommand(),
                                                             proto::MemoryReadCommand(),
                                                             proto::DacCommand(0, 0),
                                                             proto::RelayCommand(0)};
    for (const auto& c : commands) {
        SCOPED_TRACE(c[1]);
        EXPECT_EQ(c[0], proto::kCommandStart);
        // The count leaves out the start byte and the command letter: a DAC command of 5 bytes has
        // 3 arguments.
        EXPECT_EQ(static_cast<int>(c.size()), 2 + proto::ArgumentCount(c[1]));
    }
    // An unknown letter gives -1 because 0 is a real count, that of the sample and memory read
    // commands.
    EXPECT_EQ(proto::ArgumentCount('x'), -1);
}

}  // namespace
