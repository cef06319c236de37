// qel-cli measure as a user runs it: the rows it writes, its refusals, and the exit status
// and files left behind for every way a run can end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "file_text.h"
#include "cli_process.h"
#include "device/protocol.h"
#include "host_wire.h"
#include "sim/simulated_box.h"
#include "trace_line.h"
#include "wait_until.h"

namespace {

namespace fs = std::filesystem;

CliResult Cli(std::vector<std::string> args) {
    CliRun run;
    run.args = std::move(args);
    return RunProgram(QEL_CLI_PATH, run);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::vector<std::string> Columns(const std::string& line) {
    std::vector<std::string> columns;
    std::stringstream in(line);
    for (std::string c; std::getline(in, c, '\t');) columns.push_back(c);
    return columns;
}

sim::FaultSpec Fault(const char* text) {
    sim::FaultSpec fault;
    EXPECT_TRUE(sim::ParseFault(text, fault)) << text;
    return fault;
}

class CliMeasureTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qel-measure-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    sim::Options FastBox() {
        sim::Options options;
        options.fast = true;
        return options;
    }

    fs::path m_dir;
};

TEST_F(CliMeasureTest, DefaultsWriteTimeRowsOfTheSimulatedBoxToStandardOutput) {
    const CliResult r = Cli({"--sim-fast", "measure"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1024u);  // N = 1,024 sample rows
    for (const auto& line : lines) ASSERT_EQ(Columns(line).size(), 2u) << line;
    EXPECT_EQ(Columns(lines[0])[0], "0");
    EXPECT_EQ(Columns(lines[1])[0], "5e-05");       // 1 / 20,000 as %lg prints it
    EXPECT_EQ(Columns(lines[1023])[0], "0.05115");  // 1,023 / 20,000
    EXPECT_EQ(r.err, "");                           // stderr is not a terminal: no progress line
}

TEST_F(CliMeasureTest, SpectrumOfTwoChannelsToAFile) {
    sim::SimulatedBox box(FastBox());
    ASSERT_TRUE(box.Start());
    const fs::path out = m_dir / "spectrum.txt";
    const CliResult r = Cli({"measure", "--port", box.DevicePath(), "--samples", "256", "--ch1", "2", "--ch2",
                             "7", "--averages", "3", "--mode", "spectrum", "--output", out.string()});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "");

    const auto lines = Lines(ReadFile(out));
    ASSERT_EQ(lines.size(), 127u);  // 256 / 2 - 1 bins, from bin 1
    for (const auto& line : lines) ASSERT_EQ(Columns(line).size(), 3u) << line;
    EXPECT_EQ(Columns(lines[0])[0], "78.125");     // bin 1 at 20,000 / 256 Hz
    EXPECT_EQ(Columns(lines[126])[0], "9921.88");  // bin 127: 9,921.875 to six digits
    const auto bytes = box.HostBytes();
    EXPECT_EQ(CountCommands(bytes, proto::kSample), 3);
    const HostToken configure = SplitHostBytes(bytes)[1];
    // Inputs 2 and 7: 1 | (2 << 2) = 0x09, mode 3, N = 256.
    EXPECT_EQ(configure.arguments, (std::vector<std::uint8_t>{0x00, 0x09, 0x03, 0x00, 0x00, 0x01, 0x00}));
}

TEST_F(CliMeasureTest, SecondChannelAloneGivesTwoColumns) {
    sim::SimulatedBox box(FastBox());
    ASSERT_TRUE(box.Start());
    const CliResult r =
        Cli({"measure", "--port", box.DevicePath(), "--samples", "64", "--ch1", "x", "--ch2", "8"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 64u);
    EXPECT_EQ(Columns(lines[5]).size(), 2u);
    const HostToken configure = SplitHostBytes(box.HostBytes())[1];
    EXPECT_EQ(configure.arguments[1], 0x0F);  // first group off (3), input 8 (3 << 2)
    EXPECT_EQ(configure.arguments[2], 2);
}

TEST_F(CliMeasureTest, ValuesOutOfRangeAreRefusedBeforeAnythingIsSent) {
    sim::SimulatedBox box(FastBox());
    ASSERT_TRUE(box.Start());
    const fs::path out = m_dir / "never.txt";
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--samples", "100"}, "--samples"},
        {{"--samples", "32"}, "--samples"},
        {{"--samples", "2097152"}, "--samples"},
        {{"--samples", "many"}, "--samples"},
        {{"--averages", "0"}, "--averages"},
        {{"--averages", "1001"}, "--averages"},
        {{"--ch1", "5"}, "--ch1"},
        {{"--ch2", "4"}, "--ch2"},
        {{"--ch1", "X", "--ch2", "X"}, "No measurement channel has been selected"},
        {{"--mode", "waterfall"}, "--mode"},
        {{"--rate", "25000.7"}, "--rate"},
        {{"--output", (m_dir / "missing" / "rows.txt").string()}, "No such file or directory"},
        {{"--bogus"}, "--bogus"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"measure", "--port", box.DevicePath()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (c.args[0] != "--output") args.insert(args.end(), {"--output", out.string()});
        const CliResult r = Cli(args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(r.exitStatus, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_TRUE(box.HostBytes().empty());
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(CliMeasureTest, RateOutsideTheBoxsRangeIsClampedWithANote) {
    struct Case {
        const char* rate;
        int used;
    };
    for (const Case c : {Case{"500", 1000}, Case{"1000000", 400000},
                         Case{"9999999999999999999999999999999999999999", 400000}}) {
        SCOPED_TRACE(c.rate);
        sim::SimulatedBox box(FastBox());
        ASSERT_TRUE(box.Start());
        const CliResult r = Cli({"measure", "--port", box.DevicePath(), "--samples", "64", "--rate", c.rate});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_NE(r.err.find("using " + std::to_string(c.used)), std::string::npos) << r.err;
        // The sample clock is programmed for 32 times the rate used.
        const auto word = proto::BigEndian32(proto::FrequencyWord(32.0 * c.used));
        const HostToken frequency = SplitHostBytes(box.HostBytes())[0];
        EXPECT_EQ(frequency.arguments, (std::vector<std::uint8_t>{word[0], word[1], word[2], word[3], 0x01}));
        // Rows use the rate of the run: row 1 is 1 / rate.
        char expected[32];
        std::snprintf(expected, sizeof expected, "%lg", 1.0 / c.used);
        EXPECT_EQ(Columns(Lines(r.out)[1])[0], expected);
    }
}

TEST_F(CliMeasureTest, MissingPortEndsWithThreeAndWritesNothing) {
    const fs::path out = m_dir / "rows.txt";
    const CliResult r = Cli({"measure", "--port", "/dev/qel-no-such-port", "--output", out.string()});
    EXPECT_EQ(r.exitStatus, 3);
    EXPECT_NE(r.err.find("Can't open communication port"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(CliMeasureTest, BoxHangingUpEndsWithFourAndLeavesTheOldFileAlone) {
    sim::SimulatedBox box(FastBox());
    ASSERT_TRUE(box.Start());
    box.SetFault(Fault("hangup-after=40"));  // during the first block's memory read
    const fs::path out = m_dir / "rows.txt";
    { std::ofstream(out) << "earlier rows\r\n"; }
    const CliResult r =
        Cli({"measure", "--port", box.DevicePath(), "--samples", "64", "--output", out.string()});
    EXPECT_EQ(r.exitStatus, 4);
    EXPECT_NE(r.err.find("Communication with the box failed"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(out), "earlier rows\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);  // no stray file
}

TEST_F(CliMeasureTest, OverrangeCompletesWithANote) {
    sim::SimulatedBox box(FastBox());
    ASSERT_TRUE(box.Start());
    box.SetFault(Fault("overrange"));
    const CliResult r = Cli({"measure", "--port", box.DevicePath(), "--samples", "64"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_NE(r.err.find("overrange"), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 64u);
}

TEST_F(CliMeasureTest, InterruptDuringSamplingStopsTheBoxAndWritesNothing) {
    // Without the fast mode the box takes N / rate = 65,536 / 1,000 s to sample: the interrupt
    // comes long before.
    sim::Options slow;
    slow.noPace = true;
    sim::SimulatedBox box(slow);
    ASSERT_TRUE(box.Start());
    const fs::path out = m_dir / "rows.txt";
    const auto sampling = [&box](pid_t pid) {
        WaitUntil([&box] { return CountCommands(box.HostBytes(), proto::kSample) > 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(pid, SIGINT);
    };
    const auto start = std::chrono::steady_clock::now();
    const CliResult r =
        RunProgram(QEL_CLI_PATH, {.args = {"measure", "--port", box.DevicePath(), "--samples", "65536",
                                           "--rate", "1000", "--output", out.string()},
                                  .whileRunning = sampling});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(r.exitStatus, 130) << r.err;
    EXPECT_LT(seconds, 15.0);
    EXPECT_FALSE(fs::exists(out));
    // After 's': stop bytes only; the memory is not read and no ESC is sent.
    const std::string wire = DescribeHostBytes(SettledHostBytes(box));
    EXPECT_EQ(wire.rfind("F c a s 0x", 0), 0u) << wire;
    EXPECT_EQ(wire.find(' ', std::string("F c a s 0x").size()), std::string::npos) << wire;
}

TEST_F(CliMeasureTest, ProgressLineOnlyOnATerminalAndNotWhenQuiet) {
    sim::Options paced;
    paced.noPace = true;  // sampling takes 64 / 1,000 s, so the line is shown before it ends
    sim::SimulatedBox box(paced);
    ASSERT_TRUE(box.Start());
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "progress");
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        std::vector<std::string> args{"measure", "--port", box.DevicePath(), "--samples", "64",
                                      "--rate",  "1000",   "--averages",     "2"};
        if (quiet) args.push_back("--quiet");
        CliRun run;
        run.args = args;
        run.stderrFd = slave;
        const CliResult r = RunProgram(QEL_CLI_PATH, run);
        ::close(slave);
        std::string terminal;
        char buffer[4096];
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) terminal.append(buffer, n);
        ::close(master);

        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(Lines(r.out).size(), 64u);
        if (quiet)
            EXPECT_EQ(terminal, "");
        else
            EXPECT_NE(terminal.find("block 1 of 2: sampling"), std::string::npos) << terminal;
    }
}

// --trace FILE: one line per byte each way, "> 24 0.000012" (direction, byte, seconds), with
// exactly the bytes the box saw and sent, in order.
TEST_F(CliMeasureTest, TraceHoldsEveryByteEachWayWithItsTime) {
    sim::SimulatedBox box(FastBox());
    ASSERT_TRUE(box.Start());
    const fs::path trace = m_dir / "wire.txt";
    const CliResult r = Cli({"--trace", trace.string(), "measure", "--port", box.DevicePath(), "--samples", "64",
                             "--output", (m_dir / "rows.txt").string()});
    ASSERT_EQ(r.exitStatus, 0) << r.err;

    std::vector<std::uint8_t> sent, received;
    double previous = 0.0;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        ASSERT_TRUE(IsTraceLine(line)) << line;
        const auto byte = static_cast<std::uint8_t>(std::stoul(line.substr(2, 2), nullptr, 16));
        (line[0] == '>' ? sent : received).push_back(byte);
        const double seconds = std::stod(line.substr(5));
        EXPECT_GE(seconds, previous) << line;
        previous = seconds;
    }
    // The box has read everything by now: the program drained and closed the port.
    std::vector<std::uint8_t> answered;
    for (const sim::TraceEntry& e : box.Trace())
        if (!e.fromHost) answered.push_back(e.byte);
    EXPECT_EQ(sent, SettledHostBytes(box));
    EXPECT_EQ(received, answered);
    // A single-channel block of 64: F (7) and c (9), then a, s, a, m (16), 16 requests and ESC.
    EXPECT_EQ(sent.size(), 7u + 9u + 16u + 16u + 1u);
}

TEST_F(CliMeasureTest, TraceFileThatCannotBeWrittenIsRefusedBeforeAnythingIsSent) {
    sim::SimulatedBox box(FastBox());
    ASSERT_TRUE(box.Start());
    const fs::path trace = m_dir / "no-such-folder" / "wire.txt";
    const CliResult r = Cli({"--trace", trace.string(), "measure", "--port", box.DevicePath(), "--samples", "64"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.err.find("can't write the trace: " + trace.string() + ": No such file or directory"), std::string::npos)
        << r.err;
    EXPECT_TRUE(SettledHostBytes(box).empty());
}

}  // namespace

TEST_F(CliMeasureTest, OutputIntoAFifoOrAHardLinkIsWrittenInPlace) {
    // A FIFO with a reader gets the rows and is still a FIFO afterwards.
    const fs::path fifo = m_dir / "rows.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = ReadFile(fifo); });  // opening waits for the writer
    const CliResult piped = Cli({"--sim-fast", "measure", "--samples", "64", "--output", fifo.string()});
    reader.join();
    ASSERT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_EQ(Lines(received).size(), 64u);
    EXPECT_TRUE(fs::is_fifo(fifo));

    // Both names of a hard-linked file see the new rows.
    const fs::path name = m_dir / "rows.txt";
    const fs::path other = m_dir / "other-name.txt";
    std::ofstream(name) << "old rows";
    fs::create_hard_link(name, other);
    const CliResult linked = Cli({"--sim-fast", "measure", "--samples", "64", "--output", name.string()});
    ASSERT_EQ(linked.exitStatus, 0) << linked.err;
    EXPECT_EQ(Lines(ReadFile(other)).size(), 64u);
    EXPECT_EQ(fs::hard_link_count(name), 2u);
}
