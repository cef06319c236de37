// Output commands over a real port to the simulated box: wire bytes, echoes, open and link failures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "control/output_commands.h"
#include "sim/simulated_box.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

sim::Options FastBox() {
    sim::Options options;
    options.fast = true;
    return options;
}

// The trace as sent-byte / echo pairs; fails the test where a byte has no echo.
void ExpectEveryByteEchoed(const std::vector<sim::TraceEntry>& trace, const Bytes& sent) {
    ASSERT_EQ(trace.size(), 2 * sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_TRUE(trace[2 * i].fromHost);
        EXPECT_EQ(trace[2 * i].byte, sent[i]) << "byte " << i;
        EXPECT_FALSE(trace[2 * i + 1].fromHost);
        EXPECT_EQ(trace[2 * i + 1].byte, sent[i]) << "echo " << i;
    }
}

TEST(SendOutputs, AnalogOutputsReachTheBoxByteByByteWithEchoes) {
    sim::SimulatedBox box(FastBox());
    ASSERT_TRUE(box.Start());
    AnalogOutputValues values;
    values.dac1 = 5.0;           // 16384
    values.dac2 = -1.0;          // -3276
    values.dac4 = 1.0;           // 2824
    values.ddsAmplitude = 10.0;  // 28248
    values.ddsFrequency = 2000000.0;
    ASSERT_EQ(SendAnalogOutputs(box.DevicePath(), values), OutputResult::Ok);

    EXPECT_EQ(box.HostBytes(), AnalogOutputSequence(values));
    ExpectEveryByteEchoed(box.Trace(), AnalogOutputSequence(values));
    const auto outputs = box.Outputs();
    EXPECT_EQ(outputs.dac[0], 16384);
    EXPECT_EQ(outputs.dac[1], -3276);
    EXPECT_EQ(outputs.dac[2], 28248);
    EXPECT_EQ(outputs.dac[3], 2824);
    EXPECT_EQ(outputs.sineWord, 71582788u);
}

TEST(SendOutputs, RelayStatesReachTheBoxAndThePortIsFreeAfterEachCommand) {
    sim::SimulatedBox box(FastBox());
    ASSERT_TRUE(box.Start());
    // Each command opens and closes the port; the next one could not open it otherwise
    // (ports are opened for exclusive use).
    ASSERT_EQ(SendRelays(box.DevicePath(), true, false), OutputResult::Ok);
    EXPECT_EQ(box.Outputs().relays, 0x01);
    ASSERT_EQ(SendRelays(box.DevicePath(), true, true), OutputResult::Ok);
    EXPECT_EQ(box.Outputs().relays, 0x03);
    ASSERT_EQ(SendRelays(box.DevicePath(), false, true), OutputResult::Ok);
    EXPECT_EQ(box.Outputs().relays, 0x02);
    EXPECT_EQ(box.HostBytes(), (Bytes{0x24, 0x56, 0x01, 0x24, 0x56, 0x03, 0x24, 0x56, 0x02}));
}

TEST(SendOutputs, APortThatWillNotOpenSendsNothing) {
    for (const char* name : {"NOPE", "/dev/qel-no-such-port", "/dev/null"}) {
        EXPECT_EQ(SendRelays(name, true, false), OutputResult::OpenFailed) << name;
        EXPECT_EQ(SendAnalogOutputs(name, AnalogOutputValues{}), OutputResult::OpenFailed) << name;
    }
    EXPECT_STREQ(OutputResultMessage(OutputResult::OpenFailed), "Can't open communication port");
    EXPECT_STREQ(OutputResultMessage(OutputResult::Ok), "");
}

TEST(SendOutputs, ABoxThatStopsAnsweringMidSequenceIsALinkFailure) {
    struct Case {
        const char* fault;
        std::size_t bytesSent;  // what the box saw before the command gave up
    } cases[] = {
        {"hangup-after=7", 8},     // the line drops on the 8th byte: a read error at once
        {"no-echo-after=12", 13},  // the 13th byte gets no echo: the read times out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        sim::Options options = FastBox();
        ASSERT_TRUE(sim::ParseFault(c.fault, options.fault));
        sim::SimulatedBox box(options);
        ASSERT_TRUE(box.Start());
        const std::string path = box.DevicePath();
        EXPECT_EQ(SendAnalogOutputs(path, AnalogOutputValues{}), OutputResult::LinkFailed);
        // The command stopped at the first byte without an echo: nothing after it was sent.
        Bytes expected = AnalogOutputSequence({});
        expected.resize(c.bytesSent);
        EXPECT_EQ(box.HostBytes(), expected);
    }
    EXPECT_STREQ(OutputResultMessage(OutputResult::LinkFailed), "Communication with the box failed");
}

TEST(SendOutputs, ThePortIsReleasedAfterALinkFailure) {
    sim::Options options = FastBox();
    ASSERT_TRUE(sim::ParseFault("no-echo-after=1", options.fault));
    sim::SimulatedBox box(options);
    ASSERT_TRUE(box.Start());
    ASSERT_EQ(SendRelays(box.DevicePath(), true, false), OutputResult::LinkFailed);
    // The box answers again once the fault is lifted; the port must be ours to open again.
    // (The box itself still waits for the rest of the broken command, so what it makes of
    // the next bytes is its own affair; the point here is that they are sent and echoed.)
    box.SetFault({});
    box.ClearTrace();
    EXPECT_EQ(SendRelays(box.DevicePath(), true, true), OutputResult::Ok);
    ExpectEveryByteEchoed(box.Trace(), RelaySequence(true, true));
}

}  // namespace
