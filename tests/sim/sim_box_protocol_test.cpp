// The simulated box's protocol state machine, signal model and fault names, without a line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "device/protocol.h"
#include "sim/box_protocol.h"
#include "sim/signal_model.h"

namespace {

using sim::BoxProtocol;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Clock = BoxProtocol::Clock;

// Feeds bytes at `now` and returns everything the box answered.
std::vector<std::uint8_t> Feed(BoxProtocol& box, const std::vector<std::uint8_t>& bytes,
                               Clock::time_point now = Clock::time_point{}) {
    std::vector<std::uint8_t> out;
    for (auto b : bytes) box.OnHostByte(b, now, out);
    box.Tick(now, out);
    return out;
}

// The words of `requests` memory-read requests (after '$' 'm').
std::vector<int> ReadWords(BoxProtocol& box, int requests) {
    std::vector<int> words;
    for (int r = 0; r < requests; ++r) {
        const auto bytes = Feed(box, {proto::kRequest});
        EXPECT_EQ(bytes.size(), 8u);
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            words.push_back(proto::SampleWord(bytes[i], bytes[i + 1]));
    }
    return words;
}

double Mean(const std::vector<int>& v, std::size_t first, std::size_t step) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = first; i < v.size(); i += step, ++n) sum += v[i];
    return sum / n;
}

TEST(BoxProtocol, EchoesEveryCommandByteAndKeepsTheOutputs) {
    BoxProtocol box(1, true);
    const std::vector<std::vector<std::uint8_t>> commands = {
        proto::DacCommand(0, 16384),
        proto::DacCommand(1, -3276),
        proto::DacCommand(2, 2824),
        proto::DacCommand(3, -32768),
        proto::SetFrequencyCommand(35791, 0),
        proto::SetFrequencyCommand(1145324, 1),
        proto::RelayCommand(3),
        proto::ConfigureCommand(0x0D, 3, 64),
        proto::AddressCommand(),
    };
    for (const auto& c : commands) EXPECT_EQ(Feed(box, c), c);
    const auto& out = box.Outputs();
    EXPECT_THAT(out.dac, ElementsAre(16384, -3276, 2824, -32768));
    EXPECT_EQ(out.sineWord, 35791u);
    EXPECT_EQ(out.clockWord, 1145324u);
    EXPECT_EQ(out.relays, 3);
    EXPECT_EQ(box.channelCode(), 0x0D);
    EXPECT_EQ(box.mode(), 3);
    EXPECT_EQ(box.samplesPerBlock(), 64u);

    // An unknown letter is echoed and dropped; the box is ready for the next command.
    EXPECT_THAT(Feed(box, {'$', 'Q', 'x'}), ElementsAre('$', 'Q', 'x'));
    EXPECT_EQ(box.state(), BoxProtocol::State::Idle);
    EXPECT_EQ(Feed(box, proto::RelayCommand(1)), proto::RelayCommand(1));
    EXPECT_EQ(box.Outputs().relays, 1);
    // A DAC channel beyond 3 changes nothing.
    Feed(box, proto::DacCommand(7, 5));
    EXPECT_THAT(box.Outputs().dac, ElementsAre(16384, -3276, 2824, -32768));
}

TEST(BoxProtocol, SamplingTakesNOverRateThenSendsOneByte) {
    BoxProtocol box(1, false);
    const Clock::time_point t0{};
    Feed(box, proto::SetFrequencyCommand(proto::FrequencyWord(640000.0), 1), t0);
    Feed(box, proto::ConfigureCommand(0x0C, 1, 1024), t0);
    EXPECT_THAT(Feed(box, proto::SampleCommand(), t0), ElementsAre('$', 's'));  // the echo, nothing more yet
    ASSERT_TRUE(box.SamplingEndsAt().has_value());
    // 1,024 samples at 640 kHz / 32 = 20,000 samples/s: 51.2 ms (the word is a hair below
    // 640 kHz, so a little longer).
    const auto end = *box.SamplingEndsAt() - t0;
    EXPECT_NEAR(std::chrono::duration<double>(end).count(), 0.0512, 1e-6);
    EXPECT_TRUE(Feed(box, {}, t0 + std::chrono::milliseconds(51)).empty());
    EXPECT_THAT(Feed(box, {}, t0 + std::chrono::milliseconds(52)), ElementsAre(BoxProtocol::kSamplingDone));
    EXPECT_EQ(box.state(), BoxProtocol::State::Idle);
}

TEST(BoxProtocol, StopBytesEndSamplingEarlyAndEachGetsAReply) {
    BoxProtocol box(1, false);
    Feed(box, proto::ConfigureCommand(0x0C, 1, 1048576));
    Feed(box, proto::SampleCommand());
    EXPECT_EQ(box.state(), BoxProtocol::State::Sampling);
    // The first stop byte ends the sampling; the host may have written more before it saw
    // the answer, and those are echoed like any stray byte.
    EXPECT_THAT(Feed(box, {proto::kStopByte, proto::kStopByte, proto::kStopByte}),
                ElementsAre(BoxProtocol::kSamplingDone, 0x00, 0x00));
    EXPECT_EQ(box.state(), BoxProtocol::State::Idle);
    EXPECT_FALSE(box.SamplingEndsAt().has_value());
}

TEST(BoxProtocol, MemoryReadAnswersEightBytesPerRequestUntilEsc) {
    BoxProtocol box(1, true);
    Feed(box, proto::ConfigureCommand(0x0C, 1, 64));
    Feed(box, proto::AddressCommand());
    EXPECT_THAT(Feed(box, proto::SampleCommand()), ElementsAre('$', 's', BoxProtocol::kSamplingDone));
    Feed(box, proto::AddressCommand());
    EXPECT_THAT(Feed(box, proto::MemoryReadCommand()), ElementsAre('$', 'm'));
    EXPECT_EQ(box.state(), BoxProtocol::State::MemoryRead);
    const auto words = ReadWords(box, 16);
    EXPECT_EQ(words.size(), 64u);
    EXPECT_TRUE(Feed(box, {'x'}).empty());          // not part of a memory read: no answer
    EXPECT_TRUE(Feed(box, {proto::kEsc}).empty());  // ESC is not echoed
    EXPECT_EQ(box.state(), BoxProtocol::State::Idle);
    EXPECT_THAT(Feed(box, {'$'}), ElementsAre('$'));

    // A second read from address 0 gives the same block again.
    Feed(box, {'V', 0});
    Feed(box, proto::AddressCommand());
    Feed(box, proto::MemoryReadCommand());
    EXPECT_EQ(ReadWords(box, 16), words);
}

TEST(BoxProtocol, DualModeStoresNPairsFirstChannelFirst) {
    BoxProtocol box(7, true);
    Feed(box, proto::DacCommand(0, 16384));   // DAC1 = 5 V on input 2
    Feed(box, proto::DacCommand(1, -16384));  // DAC2 = -5 V on input 6
    Feed(box, proto::ConfigureCommand(proto::ChannelCode(2, 2), 3, 64));
    Feed(box, proto::AddressCommand());
    Feed(box, proto::SampleCommand());
    Feed(box, proto::AddressCommand());
    Feed(box, proto::MemoryReadCommand());
    const auto words = ReadWords(box, 33);  // 2N = 128 words, then one request more
    const std::vector<int> block(words.begin(), words.begin() + 128);
    // 5 V on the first group: 68 + 5 * 3114.4 = 15,640; -5 V on the second:
    // -37 - 5 * 3075.9 = -15,416.5. The 0.2 mV of noise is 0.6 of a word.
    EXPECT_NEAR(Mean(block, 0, 2), 15640.0, 0.5);
    EXPECT_NEAR(Mean(block, 1, 2), -15416.5, 0.5);
    for (std::size_t i = 0; i < block.size(); i += 2) {
        EXPECT_NEAR(block[i], 15640, 4);
        EXPECT_NEAR(block[i + 1], -15416.5, 4);
    }
    // Word 2N lies beyond the block: memory the box never wrote.
    EXPECT_THAT(std::vector<int>(words.begin() + 128, words.end()), ElementsAre(0, 0, 0, 0));
}

TEST(BoxProtocol, SingleChannelModesUseTheirGroupsInputAndCalibration) {
    struct Case {
        int ch1, ch2;
        double word;  // mean word expected
    };
    // DAC1 = 2.5 V on input 2 (68 + 2.5 * 3114.4 = 7,854), DAC2 = 2.5 V on input 6
    // (-37 + 2.5 * 3075.9 = 7,652.75); the second channel alone is mode 2.
    const Case cases[] = {{2, 0, 7854.0}, {0, 2, 7652.75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ch2);
        BoxProtocol box(3, true);
        Feed(box, proto::DacCommand(0, 8192));
        Feed(box, proto::DacCommand(1, 8192));
        Feed(box, proto::ConfigureCommand(proto::ChannelCode(c.ch1, c.ch2), proto::ChannelMode(c.ch1, c.ch2),
                                          256));
        Feed(box, proto::SampleCommand());
        Feed(box, proto::MemoryReadCommand());
        EXPECT_NEAR(Mean(ReadWords(box, 64), 0, 1), c.word, 0.3);
    }
}

TEST(BoxProtocol, OverrangeWordsAlternateAtTheEndsOfTheRange) {
    BoxProtocol box(1, true);
    box.SetOverrange(true);
    Feed(box, proto::ConfigureCommand(0x0C, 1, 64));
    Feed(box, proto::SampleCommand());
    Feed(box, proto::MemoryReadCommand());
    EXPECT_THAT(ReadWords(box, 1), ElementsAre(32767, -32768, 32767, -32768));
}

TEST(BoxProtocol, SameSeedSameSamples) {
    auto block = [](std::uint64_t seed) {
        BoxProtocol box(seed, true);
        Feed(box, proto::ConfigureCommand(proto::ChannelCode(3, 0), 1, 64));  // the noise input
        Feed(box, proto::SampleCommand());
        Feed(box, proto::MemoryReadCommand());
        return ReadWords(box, 16);
    };
    EXPECT_EQ(block(5), block(5));
    EXPECT_NE(block(5), block(6));
}

TEST(SignalModel, WordsInvertTheProgramsCalibration) {
    struct Case {
        double volts;
        int first, second;
    };
    // First group: 68 + V * 31144 / 10; second: -37 + V * 30759 / 10; rounded, ±32767 at most.
    const Case cases[] = {
        {0.0, 68, -37},  {10.0, 31212, 30722}, {-10.0, -31076, -30796},
        {1e-4, 68, -37}, {20.0, 32767, 32767}, {-20.0, -32767, -32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volts);
        EXPECT_EQ(sim::SignalModel::FirstGroupWord(c.volts), c.first);
        EXPECT_EQ(sim::SignalModel::SecondGroupWord(c.volts), c.second);
    }
}

TEST(SignalModel, InputsCarryTheirSignals) {
    sim::SimulatedBox::OutputState out;
    out.dac[0] = 16384;  // DAC1: 16384 * 10 / 32768 = 5 V
    out.dac[1] = -8192;  // DAC2: -2.5 V
    out.dac[2] = 2824;   // amplitude: 2824 * 11.6 / 32768 = 0.99971 V
    out.dac[3] = 0;
    out.sineWord = proto::FrequencyWord(1000.0);  // 999.99 Hz
    out.relays = 0x01;                            // relay A on, B off
    sim::SignalModel model(1);
    const double amplitude = 2824 * 11.6 / 32768;
    const double tol = 2e-3;  // ten times the 0.2 mV of noise on every input
    EXPECT_NEAR(model.Volts(2, 0.0, 20000, out), 5.0, tol);
    EXPECT_NEAR(model.Volts(6, 0.0, 20000, out), -2.5, tol);
    EXPECT_NEAR(model.Volts(1, 0.0, 20000, out), amplitude / 2, tol);
    EXPECT_NEAR(model.Volts(5, 0.25e-3, 20000, out), amplitude, tol);  // crest of the sine
    EXPECT_NEAR(model.Volts(4, 0.1e-3, 20000, out), 1.0, tol);         // square wave, first half
    EXPECT_NEAR(model.Volts(4, 0.6e-3, 20000, out), -1.0, tol);        // second half
    EXPECT_NEAR(model.Volts(8, 0.1e-3, 20000, out), 0.0, tol);         // relay B off

    // Inputs 3 and 7: 1 mV/√Hz up to 10 kHz is 0.1 V rms.
    double sumSquares = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) sumSquares += std::pow(model.Volts(7, i / 20000.0, 20000, out), 2);
    EXPECT_NEAR(std::sqrt(sumSquares / n), 0.1, 0.003);
}

TEST(ParseFault, AcceptsTheFaultNamesOnly) {
    using Kind = sim::FaultSpec::Kind;
    struct Case {
        const char* text;
        bool ok;
        Kind kind;
        std::uint64_t k;
    };
    const Case cases[] = {
        {"no-echo-after=0", true, Kind::NoEchoAfter, 0},
        {"stall-after=12", true, Kind::StallAfter, 12},
        {"hangup-after=4096", true, Kind::HangupAfter, 4096},
        {"garbage-echo", true, Kind::GarbageEcho, 0},
        {"overrange", true, Kind::Overrange, 0},
        {"no-echo-after=", false, Kind::None, 0},
        {"no-echo-after=-1", false, Kind::None, 0},
        {"stall-after=3x", false, Kind::None, 0},
        {"hangup-after=99999999999999999999999", false, Kind::None, 0},
        {"garbage-echo=1", false, Kind::None, 0},
        {"Overrange", false, Kind::None, 0},
        {"", false, Kind::None, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        sim::FaultSpec spec{Kind::None, 77};
        EXPECT_EQ(sim::ParseFault(c.text, spec), c.ok);
        EXPECT_EQ(spec.kind, c.kind);
        EXPECT_EQ(spec.afterBytes, c.ok ? c.k : 77u);  // untouched on failure
    }
}

}  // namespace
