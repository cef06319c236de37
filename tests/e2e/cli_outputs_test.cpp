// qel-cli outputs, relays and ports: bytes on the simulated wire, refusals, exit statuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli_process.h"
#include "sim/simulated_box.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

CliResult Cli(std::vector<std::string> args) { return RunProgram(QEL_CLI_PATH, {.args = std::move(args)}); }

sim::Options FastBox(const char* fault = nullptr) {
    sim::Options options;
    options.fast = true;
    if (fault) EXPECT_TRUE(sim::ParseFault(fault, options.fault)) << fault;
    return options;
}

TEST(CliOutputs, DefaultsSendTheFiveCommandsOfTheDialog) {
    sim::SimulatedBox box(FastBox());
    ASSERT_TRUE(box.Start());
    const CliResult r = Cli({"outputs", "--port", box.DevicePath()});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(box.HostBytes(), (Bytes{
                                   0x24, 0x44, 0x00, 0x00, 0x00,              // DAC1 0 V
                                   0x24, 0x44, 0x01, 0x00, 0x00,              // DAC2 0 V
                                   0x24, 0x44, 0x03, 0x00, 0x00,              // DAC4 0 V
                                   0x24, 0x44, 0x02, 0x0B, 0x08,              // amplitude 1 V: 2824
                                   0x24, 0x46, 0x00, 0x00, 0x8B, 0xCF, 0x00,  // 1000 Hz: 35791
                               }));
    // Every byte was echoed before the next went out.
    const auto trace = box.Trace();
    ASSERT_EQ(trace.size(), 54u);
    for (std::size_t i = 0; i < trace.size(); i += 2) {
        EXPECT_TRUE(trace[i].fromHost);
        EXPECT_FALSE(trace[i + 1].fromHost);
        EXPECT_EQ(trace[i + 1].byte, trace[i].byte);
    }
}

TEST(CliOutputs, RangeEndsGoOutAsTheirCodes) {
    struct Case {
        std::vector<std::string> args;
        std::size_t offset;  // first code byte in the 27
        Bytes code;
    } cases[] = {
        {{"--dac1", "10"}, 3, {0x7F, 0xFF}},   // 32768 clamped to 32767
        {{"--dac1", "-10"}, 3, {0x80, 0x00}},  // -32768
        {{"--dac2", "-10"}, 8, {0x80, 0x00}},
        {{"--dac4", "10"}, 13, {0x6E, 0x58}},  // 10 / 1.16 / 10 * 32768 = 28248
        {{"--amplitude", "0"}, 18, {0x00, 0x00}},
        {{"--amplitude", "10"}, 18, {0x6E, 0x58}},
        {{"--frequency", "2000000"}, 22, {0x04, 0x44, 0x44, 0x44}},  // 71582788
        {{"--frequency", "1"}, 22, {0x00, 0x00, 0x00, 0x23}},        // 35
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        sim::SimulatedBox box(FastBox());
        ASSERT_TRUE(box.Start());
        std::vector<std::string> args{"outputs", "--port", box.DevicePath()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult r = Cli(args);
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        const Bytes sent = box.HostBytes();
        ASSERT_EQ(sent.size(), 27u);
        EXPECT_EQ(Bytes(sent.begin() + static_cast<std::ptrdiff_t>(c.offset),
                        sent.begin() + static_cast<std::ptrdiff_t>(c.offset + c.code.size())),
                  c.code);
    }
}

TEST(CliOutputs, BadValuesAreRefusedWithTwoBeforeAnythingIsSent) {
    sim::SimulatedBox box(FastBox());
    ASSERT_TRUE(box.Start());
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"outputs", "--dac1", "10.5"}, "--dac1 must be from -10 to 10 V, not 10.5"},
        {{"outputs", "--dac2", "-11"}, "--dac2"},
        {{"outputs", "--dac4", "-10.01"}, "--dac4"},
        {{"outputs", "--amplitude", "-0.1"}, "--amplitude must be from 0 to 10 V"},
        {{"outputs", "--amplitude", "10.1"}, "--amplitude"},
        {{"outputs", "--frequency", "2000000.5"}, "--frequency must be from 0 to 2000000 Hz"},
        {{"outputs", "--frequency", "-1"}, "--frequency"},
        {{"outputs", "--dac1", "nan"}, "--dac1"},
        {{"outputs", "--dac1", "volts"}, "--dac1"},
        {{"outputs", "--dac1", "1", "--dac2", "99"}, "--dac2"},  // one bad value stops all five
        {{"relays", "--a", "on"}, "--b"},
        {{"relays", "--a", "yes", "--b", "off"}, "--a"},
        {{"relays", "--a", "on", "--b", "off", "--c", "on"}, "--c"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin() + 1, {"--port", box.DevicePath()});
        const CliResult r = Cli(args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(r.exitStatus, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_TRUE(box.HostBytes().empty());
}

TEST(CliRelays, EachCommandSendsBothStates) {
    sim::SimulatedBox box(FastBox());
    ASSERT_TRUE(box.Start());
    // Relay A on, then B on as well, then A off: the window's A, B, A toggles.
    for (auto [a, b] : {std::pair{"on", "off"}, std::pair{"on", "on"}, std::pair{"off", "on"}}) {
        const CliResult r = Cli({"relays", "--port", box.DevicePath(), "--a", a, "--b", b});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
    }
    EXPECT_EQ(box.HostBytes(), (Bytes{0x24, 0x56, 0x01, 0x24, 0x56, 0x03, 0x24, 0x56, 0x02}));
    EXPECT_EQ(box.Outputs().relays, 0x02);
}

TEST(CliOutputs, ThePortAndTheLinkFailWithTheirOwnStatus) {
    const CliResult missing = Cli({"outputs", "--port", "/dev/qel-no-such-port"});
    EXPECT_EQ(missing.exitStatus, 3);
    EXPECT_NE(missing.err.find("Can't open communication port"), std::string::npos) << missing.err;
    EXPECT_EQ(Cli({"relays", "--port", "LPT1", "--a", "on", "--b", "on"}).exitStatus, 3);

    // The line drops after the 10th byte: the command stops there.
    sim::SimulatedBox box(FastBox("hangup-after=10"));
    ASSERT_TRUE(box.Start());
    const CliResult r = Cli({"outputs", "--port", box.DevicePath()});
    EXPECT_EQ(r.exitStatus, 4);
    EXPECT_NE(r.err.find("Communication with the box failed"), std::string::npos) << r.err;
    EXPECT_EQ(box.HostBytes().size(), 11u);
}

TEST(CliOutputs, TheBuiltInSimulatedBoxTakesTheCommands) {
    EXPECT_EQ(Cli({"--sim-fast", "outputs", "--dac1", "5"}).exitStatus, 0);
    EXPECT_EQ(Cli({"--sim-fast", "relays", "--port", "SIM", "--a", "off", "--b", "on"}).exitStatus, 0);
}

TEST(CliPorts, ListsPortsOnePerLineEndingWithTheSimulatedBox) {
    const CliResult r = Cli({"ports"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n');
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < r.out.size();) {
        const std::size_t end = r.out.find('\n', start);
        lines.push_back(r.out.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string& line : lines) {
        EXPECT_NE(line.find('\t'), std::string::npos) << line;
        if (line.rfind("/dev/ttyS", 0) == 0 && line.find('\t') == line.size() - 1) ADD_FAILURE() << line;
    }
    EXPECT_EQ(lines.back(), "SIM\tsimulated box (built in)");
}

}  // namespace
