// Whole runs of the worker against the simulated box over a pseudo-terminal: the bytes of
// the dialogue, what the record holds afterwards, and how failures of the box end a run.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "device/protocol.h"
#include "device/serial_port.h"
#include "engine/sample_calibration.h"
#include "host_wire.h"
#include "run_helpers.h"
#include "sim/simulated_box.h"

namespace {

sim::Options Fast() {
    sim::Options options;
    options.fast = true;
    return options;
}

sim::FaultSpec Fault(const char* text) {
    sim::FaultSpec fault;
    EXPECT_TRUE(sim::ParseFault(text, fault)) << text;
    return fault;
}

// The trace as one letter per byte: H from the host, B from the box.
std::string Directions(const std::vector<sim::TraceEntry>& trace) {
    std::string text;
    for (const auto& entry : trace) text += entry.fromHost ? 'H' : 'B';
    return text;
}

// What the directions must be for the host's bytes of a run without stops: every command
// byte answered by its echo before the next goes out, one more byte from the box when a
// sampling ends, eight per data request, nothing for ESC.
std::string ExpectedDirections(const std::vector<std::uint8_t>& hostBytes) {
    std::string text;
    for (const HostToken& token : SplitHostBytes(hostBytes)) {
        switch (token.kind) {
            case HostToken::Kind::Command:
                for (std::size_t i = 0; i < 2 + token.arguments.size(); ++i) text += "HB";
                if (token.letter == proto::kSample) text += 'B';
                break;
            case HostToken::Kind::Zero:
                text += "HBBBBBBBB";
                break;
            default:
                text += 'H';
                break;
        }
    }
    return text;
}

void SetRelays(const std::string& path, std::uint8_t state) {
    CSerialPort port;
    ASSERT_EQ(port.Open(path, 115200, 8), 0);
    proto::SendAll(port, proto::RelayCommand(state));
}

class AcquisitionRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRecord();
        ASSERT_TRUE(m_box.Start());
    }
    void TearDown() override { ResetRecord(); }

    sim::SimulatedBox m_box{Fast()};
};

TEST_F(AcquisitionRunTest, DefaultRunPutsTheWorkedExampleOnTheWire) {
    RunToEnd({.port = m_box.DevicePath(), .samples = 1024, .rate = 20000, .channel1 = 1, .channel2 = 0});

    // 640,000 Hz sample clock: w = 22,906,492 = 01 5D 86 7C; channel code 0x0C, mode 1, N = 1,024.
    std::vector<std::uint8_t> expected{0x24, 0x46, 0x01, 0x5D, 0x86, 0x7C, 0x01, 0x24, 0x63, 0x00, 0x0C,
                                       0x01, 0x00, 0x00, 0x04, 0x00, 0x24, 0x61, 0x00, 0x00, 0x00, 0x00,
                                       0x24, 0x73, 0x24, 0x61, 0x00, 0x00, 0x00, 0x00, 0x24, 0x6D};
    expected.insert(expected.end(), 256, 0x00);
    expected.push_back(0x1B);
    const auto hostBytes = SettledHostBytes(m_box);
    EXPECT_EQ(hostBytes, expected);
    EXPECT_EQ(Directions(m_box.Trace()), ExpectedDirections(expected));

    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING);
    EXPECT_EQ(theRecord.averagesDone, 1);
    EXPECT_EQ(theRecord.averagesRequested, 1);
    EXPECT_EQ(theRecord.samplesAcquired.load(), 1024);
    for (int i = 0; i < 1024; ++i) ASSERT_LT(std::abs(theRecord.timeSeries1[i]), 10.6) << i;
    EXPECT_EQ(theRecord.spectrum1[0], 0.0);
    // The worker closed its port: it opens again at once.
    CSerialPort again;
    EXPECT_EQ(again.Open(m_box.DevicePath(), 115200, 8), 0);
}

TEST_F(AcquisitionRunTest, DualChannelBlockHoldsNFreshPairs) {
    // Relay A on, B off: input 4 carries the ±1 V square wave, input 8 stays at 0 V.
    SetRelays(m_box.DevicePath(), 0x01);
    m_box.ClearTrace();
    RunToEnd({.port = m_box.DevicePath(), .samples = 256, .rate = 20000, .channel1 = 4, .channel2 = 4});

    const auto hostBytes = SettledHostBytes(m_box);
    // 2N = 512 words: 128 requests; the 'c' command still says N = 256 (00 00 01 00), mode 3.
    EXPECT_EQ(DescribeHostBytes(hostBytes), "F c a s a m 0x128 ESC");
    const HostToken configure = SplitHostBytes(hostBytes)[1];
    EXPECT_EQ(configure.arguments, (std::vector<std::uint8_t>{0x00, 0x0F, 0x03, 0x00, 0x00, 0x01, 0x00}));
    EXPECT_EQ(theRecord.samplesAcquired.load(), 256);
    for (int i = 0; i < 256; ++i) {
        ASSERT_NEAR(std::abs(theRecord.timeSeries1[i]), 1.0, 0.01) << i;  // square wave, 0.2 mV noise
        ASSERT_NEAR(theRecord.timeSeries2[i], 0.0, 0.01) << i;
    }
    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING);
}

TEST_F(AcquisitionRunTest, OverrangeWordsAreConvertedUnchangedAndMarkedOnce) {
    m_box.SetFault(Fault("overrange"));
    RunToEnd({.port = m_box.DevicePath(), .samples = 64});
    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING | STATUS_OVERRANGE);
    // The box sends +32767 and -32768 alternately.
    EXPECT_DOUBLE_EQ(std::max(theRecord.timeSeries1[0], theRecord.timeSeries1[1]), FirstChannelVolts(32767));
    EXPECT_DOUBLE_EQ(std::min(theRecord.timeSeries1[0], theRecord.timeSeries1[1]), FirstChannelVolts(-32768));
}

TEST_F(AcquisitionRunTest, HangUpMidReadKeepsThePreviousBlockAndEndsTheRun) {
    RunToEnd({.port = m_box.DevicePath(), .samples = 64});
    ASSERT_EQ(theRecord.status.load(), STATUS_RUNNING);
    const std::vector<double> previous(theRecord.timeSeries1, theRecord.timeSeries1 + 64);

    // Before block 2's data requests the host sends 65 bytes: F 7, c 9, block 1's a s a m 16,
    // its 16 requests and ESC 17, block 2's a s a m 16. The box hangs up at request 6.
    m_box.SetFault(Fault("hangup-after=70"));
    RunToEnd({.port = m_box.DevicePath(), .samples = 64, .averages = 2});

    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING | STATUS_LINK_FAILED);
    EXPECT_EQ(theRecord.running.load(), 0);
    EXPECT_EQ(theRecord.averagesRequested, 1);
    // Block 1 of this run was published; the unfinished block 2 was not.
    EXPECT_EQ(theRecord.averagesDone, 1);
    EXPECT_NE(std::vector<double>(theRecord.timeSeries1, theRecord.timeSeries1 + 64), previous);

    // Hanging up during the first block leaves the series of the run before.
    const std::vector<double> kept(theRecord.timeSeries1, theRecord.timeSeries1 + 64);
    m_box.SetFault(Fault("hangup-after=40"));
    RunToEnd({.port = m_box.DevicePath(), .samples = 64});
    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING | STATUS_LINK_FAILED);
    EXPECT_EQ(theRecord.averagesDone, 0);
    EXPECT_EQ(std::vector<double>(theRecord.timeSeries1, theRecord.timeSeries1 + 64), kept);
}

TEST_F(AcquisitionRunTest, BoxThatStopsEchoingEndsTheRunAfterOneTimeOut) {
    // The 10th byte is the 'c' command's third: its echo never comes.
    m_box.SetFault(Fault("no-echo-after=9"));
    const auto start = std::chrono::steady_clock::now();
    RunToEnd({.port = m_box.DevicePath(), .samples = 64});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING | STATUS_LINK_FAILED);
    EXPECT_EQ(theRecord.averagesDone, 0);
    // Nothing after the byte left unanswered but the ESC that leaves the box idle.
    const auto hostBytes = SettledHostBytes(m_box);
    ASSERT_EQ(hostBytes.size(), 11u);
    EXPECT_EQ(hostBytes.back(), proto::kEsc);
    EXPECT_GE(seconds, 2.9);
    EXPECT_LT(seconds, 10.0);
    CSerialPort again;
    EXPECT_EQ(again.Open(m_box.DevicePath(), 115200, 8), 0);
}

}  // namespace
