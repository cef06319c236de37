// The simulated box over a real pseudo-terminal: echoes, sampling time, stop bytes, paced
// answers, the wire trace and every fault, seen through plain reads and writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "device/protocol.h"
#include "raw_line.h"
#include "sim/box_protocol.h"
#include "sim/simulated_box.h"
#include "trace_line.h"

namespace {

using Clock = std::chrono::steady_clock;
using Kind = sim::FaultSpec::Kind;
using ::testing::ElementsAre;

std::unique_ptr<sim::SimulatedBox> StartBox(sim::Options options) {
    auto box = std::make_unique<sim::SimulatedBox>(options);
    EXPECT_TRUE(box->Start());
    return box;
}

sim::Options Fast() {
    sim::Options o;
    o.fast = true;
    return o;
}

std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// One block of the acquisition dialogue; returns the words read, empty on any failure.
std::vector<int> AcquireBlock(RawLine& line, int rate, std::uint8_t code, std::uint8_t mode, std::uint32_t n,
                              int words) {
    const auto setup =
        Concat({proto::SetFrequencyCommand(proto::FrequencyWord(32.0 * rate), 1),
                proto::ConfigureCommand(code, mode, n), proto::AddressCommand(), proto::SampleCommand()});
    if (line.Send(setup) != setup) return {};
    if (!line.Read(5000)) return {};  // end of sampling
    const auto read = Concat({proto::AddressCommand(), proto::MemoryReadCommand()});
    if (line.Send(read) != read) return {};
    std::vector<int> all;
    for (int j = 0; j < words; j += 4) {
        auto four = line.Request();
        if (!four) return {};
        all.insert(all.end(), four->begin(), four->end());
    }
    line.Write(proto::kEsc);
    return all;
}

TEST(SimulatedBox, PacedLineCarriesTheWholeDialogue) {
    sim::Options options;  // paced like the real line, sampling takes N / rate
    auto box = StartBox(options);
    RawLine line(box->DevicePath());
    ASSERT_TRUE(line.ok());
    // Input 2 (code 0x0D): DAC1, at 0 V since power-up. (Input 1 carries the sine generator,
    // which powers up at 1 V and 1 kHz.)
    const auto words = AcquireBlock(line, 400000, 0x0D, 1, 64, 64);
    ASSERT_EQ(words.size(), 64u);
    for (int w : words) EXPECT_NEAR(w, 68, 4);  // 0 V plus noise
    EXPECT_FALSE(line.Read(50));                // ESC got no answer
}

TEST(SimulatedBox, DualChannelBlockIsNPairs) {
    auto box = StartBox(Fast());
    RawLine line(box->DevicePath());
    ASSERT_TRUE(line.ok());
    // Relay A puts the ±1 V square wave on input 4; input 6 carries DAC2 = 0 V.
    ASSERT_EQ(line.Send(proto::RelayCommand(1)).size(), 3u);
    const auto words = AcquireBlock(line, 20000, proto::ChannelCode(4, 2), 3, 64, 128);
    ASSERT_EQ(words.size(), 128u);
    // Pair i was sampled at i / 20,000 s: the 1 kHz square wave is +1 V for its first
    // 10 samples (68 + 3114.4 = 3,182), then -1 V (68 - 3114.4 = -3,046).
    EXPECT_NEAR(words[0], 3182, 4);
    EXPECT_NEAR(words[2 * 12], -3046, 4);
    for (std::size_t i = 1; i < words.size(); i += 2) EXPECT_NEAR(words[i], -37, 4);  // second channel
}

TEST(SimulatedBox, SamplingTakesItsTimeAndAStopByteEndsIt) {
    sim::Options options;
    options.noPace = true;
    auto box = StartBox(options);
    RawLine line(box->DevicePath());
    // 1,024 samples at 1,000 samples/s: a second of sampling.
    const auto setup = Concat({proto::SetFrequencyCommand(proto::FrequencyWord(32000.0), 1),
                               proto::ConfigureCommand(0x0C, 1, 1024), proto::SampleCommand()});
    ASSERT_EQ(line.Send(setup), setup);
    EXPECT_FALSE(line.Read(300));  // still sampling
    line.Write(proto::kStopByte);
    EXPECT_EQ(line.Read(500), sim::BoxProtocol::kSamplingDone);
    // A stop byte that crosses the completion byte still gets its own reply.
    line.Write(proto::kStopByte);
    EXPECT_EQ(line.Read(500), 0x00);
    EXPECT_FALSE(line.Read(100));
}

TEST(SimulatedBox, TraceRecordsEveryByteBothWays) {
    const std::string traceFile = testing::TempDir() + "sim_box_trace.txt";
    sim::Options options = Fast();
    options.traceFile = traceFile;
    auto box = StartBox(options);
    {
        RawLine line(box->DevicePath());
        EXPECT_EQ(line.Send(proto::RelayCommand(2)), proto::RelayCommand(2));
        EXPECT_EQ(line.Send(proto::DacCommand(3, -2)), proto::DacCommand(3, -2));
    }
    const auto trace = box->Trace();
    ASSERT_EQ(trace.size(), 16u);
    for (std::size_t i = 0; i < trace.size(); i += 2) {
        EXPECT_TRUE(trace[i].fromHost);
        EXPECT_FALSE(trace[i + 1].fromHost);
        EXPECT_EQ(trace[i].byte, trace[i + 1].byte);
    }
    EXPECT_EQ(box->HostBytes(), Concat({proto::RelayCommand(2), proto::DacCommand(3, -2)}));
    EXPECT_EQ(box->Outputs().relays, 2);
    EXPECT_EQ(box->Outputs().dac[3], -2);
    box->ClearTrace();
    EXPECT_TRUE(box->Trace().empty());

    box->Stop();
    std::ifstream file(traceFile);
    std::vector<std::string> lines;
    for (std::string l; std::getline(file, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 16u);
    // Each line: direction, the byte in hex, the seconds since the box started (the form of
    // the program's own wire trace).
    std::vector<std::string> bytes;
    double previous = 0.0;
    for (const std::string& l : lines) {
        ASSERT_TRUE(IsTraceLine(l)) << l;
        bytes.push_back(l.substr(0, 4));
        const double seconds = std::stod(l.substr(5));
        EXPECT_GE(seconds, previous) << l;
        previous = seconds;
    }
    EXPECT_THAT(std::vector<std::string>(bytes.begin(), bytes.begin() + 4), ElementsAre("> 24", "< 24", "> 56", "< 56"));
    EXPECT_EQ(bytes.back(), "< FE");
    std::remove(traceFile.c_str());
}

TEST(SimulatedBox, TraceKeepsTheNewestEntriesWithinItsLimit) {
    sim::Options options = Fast();
    options.traceLimit = 4;
    auto box = StartBox(options);
    RawLine line(box->DevicePath());
    line.Send({'a', 'b', 'c'});
    const auto trace = box->Trace();
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[0].byte, 'b');
    EXPECT_EQ(trace[3].byte, 'c');
}

TEST(SimulatedBoxFaults, NoEchoAfterKAnswersNothingMore) {
    sim::Options options = Fast();
    options.fault = {Kind::NoEchoAfter, 3};
    auto box = StartBox(options);
    RawLine line(box->DevicePath());
    EXPECT_THAT(line.Send({'$', 'c', 0, 0x0C}, 300), ElementsAre('$', 'c', 0));
    EXPECT_FALSE(line.Read(200));
    // Counting restarts with a new fault; none at all lets the box answer again.
    box->SetFault({Kind::NoEchoAfter, 1});
    EXPECT_THAT(line.Send({'x', 'y'}, 300), ElementsAre('x'));
    box->SetFault({});
    EXPECT_THAT(line.Send({'z'}), ElementsAre('z'));
    // The box read on while silent: the host's bytes are all in the trace.
    EXPECT_EQ(box->HostBytes(), (std::vector<std::uint8_t>{'$', 'c', 0, 0x0C, 'x', 'y', 'z'}));
}

TEST(SimulatedBoxFaults, StallAnswersNothingForFiveSecondsThenGoesOn) {
    auto box = StartBox(Fast());
    RawLine line(box->DevicePath());
    box->SetFault({Kind::StallAfter, 2});
    const auto start = Clock::now();
    EXPECT_THAT(line.Send({'a', 'b', 'c'}, 300), ElementsAre('a', 'b'));
    EXPECT_FALSE(line.Read(3200));  // longer than the port's 3 s read time-out
    std::this_thread::sleep_until(start + std::chrono::milliseconds(5200));
    EXPECT_THAT(line.Send({'d', 'e'}), ElementsAre('d', 'e'));
}

TEST(SimulatedBoxFaults, HangupDropsTheLineAndServesOnANewOne) {
    sim::Options options = Fast();
    options.fault = {Kind::HangupAfter, 2};
    auto box = StartBox(options);
    const std::string first = box->DevicePath();
    RawLine line(first);
    EXPECT_THAT(line.Send({'a', 'b'}), ElementsAre('a', 'b'));
    line.Write('c');
    EXPECT_TRUE(line.HungUp(1000));
    const std::string second = box->DevicePath();
    EXPECT_NE(second, first);
    // The hang-up happens once; the new line serves normally, outputs kept.
    RawLine again(second);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.Send(proto::RelayCommand(3)), proto::RelayCommand(3));
    EXPECT_EQ(again.Send({'d', 'e', 'f'}), (std::vector<std::uint8_t>{'d', 'e', 'f'}));
    EXPECT_EQ(box->Outputs().relays, 3);
}

TEST(SimulatedBoxFaults, GarbageEchoChangesEveryByte) {
    sim::Options options = Fast();
    options.fault = {Kind::GarbageEcho, 0};
    auto box = StartBox(options);
    RawLine line(box->DevicePath());
    const auto command = proto::ConfigureCommand(0x0C, 1, 64);
    const auto echoes = line.Send(command);
    ASSERT_EQ(echoes.size(), command.size());
    for (std::size_t i = 0; i < echoes.size(); ++i) EXPECT_NE(echoes[i], command[i]);
    // The box still understood the command.
    line.Send(proto::SampleCommand());
    EXPECT_NE(line.Read(), sim::BoxProtocol::kSamplingDone);
}

TEST(SimulatedBoxFaults, OverrangeWordsAlternate) {
    sim::Options options = Fast();
    options.fault = {Kind::Overrange, 0};
    auto box = StartBox(options);
    RawLine line(box->DevicePath());
    const auto words = AcquireBlock(line, 20000, 0x0C, 1, 64, 8);
    EXPECT_THAT(words, ElementsAre(32767, -32768, 32767, -32768, 32767, -32768, 32767, -32768));
}

TEST(SimulatedBox, StopAndRestartAreSafe) {
    sim::SimulatedBox box(Fast());
    box.Stop();  // never started
    ASSERT_TRUE(box.Start());
    EXPECT_TRUE(box.Start());  // already serving
    const std::string path = box.DevicePath();
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    box.Stop();
    box.Stop();
}

}  // namespace
