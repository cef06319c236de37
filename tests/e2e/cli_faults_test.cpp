// qel-cli measure's fault matrix: for every way the box or the port fails, for an interrupt in
// every phase and for the program being told to end, the exit status and the one message say
// what happened, the output file is left as it was, and the next run on the same box works.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "file_text.h"
#include "cli_process.h"
#include "device/protocol.h"
#include "device/serial_port.h"
#include "host_wire.h"
#include "sim/simulated_box.h"
#include "wait_until.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Seconds the program waits for an answer, as in the "within 3 s" of the expected details. Rows
// that must sit through this wait allow 3 + 5 = 8 s, the others 5 s.
constexpr double kReadTimeout = 3.0;
constexpr double kSlack = 5.0;  // process start and end, drain, a sanitized build
constexpr const char* kEarlierRows = "earlier rows\r\n";

// The leading :: picks the global helper that takes the bytes. Unqualified, the name would find
// only this function, which hides it.
int CountCommands(const sim::SimulatedBox& box, std::uint8_t letter) { return ::CountCommands(box.HostBytes(), letter); }

// Counts overlapping matches too, since the search resumes one character after each hit: "aa"
// occurs twice in "aaa". An empty part would count size + 1 times, so a row needs a real message
// for its "exactly once" check to mean anything.
int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Waits for `letter` to have been sent `times` times, then a moment more.
void WaitForCommand(const sim::SimulatedBox& box, std::uint8_t letter, int times = 1) {
    // The count covers the whole run so far, so a command sent before the call counts as well. A
    // time-out is recorded without leaving the function, and the caller still goes on to its kill
    // or hang-up.
    EXPECT_TRUE(WaitUntil([&] { return CountCommands(box, letter) >= times; }));
    std::this_thread::sleep_for(50ms);
}

// One row of the matrix. A failure is brought about either by `fault`, set before the program
// starts and tied to a byte count or to the echoes, or by `during`, which acts on the box or the
// process at a moment it waits for. The designated initializers must keep the order of these
// fields.
struct CliFaultCase {
    const char* name = "";
    bool timedSampling = false;  // the box takes N / rate to sample
    std::vector<std::string> args;
    // Null leaves the box without a fault, as in the rows that act through `during`.
    const char* fault = nullptr;
    // Acts while the program runs; the fault's moment is taken when it returns.
    std::function<void(sim::SimulatedBox&, pid_t)> during;
    int exitStatus = 0;
    const char* message = "";  // stderr holds it exactly once
    // For a run that would sample for 65.5 s, the default of 5 s also proves that the program does
    // not wait for the sampling to end.
    double bound = kSlack;     // seconds from the fault to the program's end
    bool silentAfter = false;  // the box stays silent for its 5 s stall
    // What exactly failed, on the line after the message (as the worker's matrix derives it).
    const char* detail = "";
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of a dump
// of its bytes.
void PrintTo(const CliFaultCase& c, std::ostream* out) { *out << c.name; }

const char* const kLinkFailed = "Communication with the box failed";
const char* const kInterrupted = "interrupted; nothing written";

// The byte counts follow from the dialogue for 64 samples: F 7, c 9, a 6, s 2, a 6, m 2 make 32
// bytes, then 64 / 4 = 16 requests and one ESC make 49. A fault after 40 bytes therefore hits
// request 40 - 32 + 1 = 9, one after 49 hits the first byte of block 2's 'a' command, and one
// after 9 hits the third byte of 'c' (7 + 2 + 1).
const CliFaultCase kCases[] = {
    {.name = "HangUpDuringMemoryRead",
     .args = {"--samples", "64"},
     .fault = "hangup-after=40",
     .during = {},
     .exitStatus = 4,
     .message = kLinkFailed,
     .detail = "the device went away (EIO) during the memory read at request 9 of 16"},
    {.name = "HangUpDuringSamplingWait",
     .timedSampling = true,
     .args = {"--samples", "65536", "--rate", "1000"},
     .during =
         [](sim::SimulatedBox& box, pid_t) {
             // 65536 samples at 1000 per second take about 65.5 s, so the hang-up falls well
             // inside the wait.
             WaitForCommand(box, proto::kSample);
             EXPECT_TRUE(box.HangUpNow());
         },
     .exitStatus = 4,
     .message = kLinkFailed,
     .detail = "the device went away (EIO) during the sampling wait"},
    {.name = "HangUpBetweenBlocks",
     .args = {"--samples", "64", "--averages", "3"},
     .fault = "hangup-after=49",
     .during = {},
     .exitStatus = 4,
     .message = kLinkFailed,
     .detail = "the device went away (EIO) waiting for the echo of byte 0x24 (1 of 6) of the 'a' command"},
    {.name = "EchoNeverComes",
     .args = {"--samples", "64"},
     .fault = "no-echo-after=9",
     .during = {},
     .exitStatus = 4,
     .message = kLinkFailed,
     .bound = kReadTimeout + kSlack,
     .detail = "no echo for byte 0x00 (3 of 9) of the 'c' command within 3 s"},
    {.name = "BoxStallsMidBlock",
     .args = {"--samples", "64"},
     .fault = "stall-after=40",
     .during = {},
     .exitStatus = 4,
     .message = kLinkFailed,
     .bound = kReadTimeout + kSlack,
     .silentAfter = true,
     .detail = "no answer within 3 s during the memory read at request 9 of 16"},
    {.name = "GarbageEchoes",
     .args = {"--samples", "64"},
     .fault = "garbage-echo",
     .during = {},
     .exitStatus = 4,
     .message = kLinkFailed,
     .detail = "the box echoed 0xdb for byte 0x24 (1 of 7) of the 'F' command"},
    {.name = "InterruptDuringSamplingWait",
     .timedSampling = true,
     .args = {"--samples", "65536", "--rate", "1000"},
     .during =
         [](sim::SimulatedBox& box, pid_t pid) {
             WaitForCommand(box, proto::kSample);
             ::kill(pid, SIGINT);
         },
     .exitStatus = 130,
     .message = kInterrupted},
    {.name = "InterruptDuringMemoryRead",
     .args = {"--samples", "65536"},
     .during =
         [](sim::SimulatedBox& box, pid_t pid) {
             // 65536 / 4 = 16384 requests follow this command. The row relies on that read
             // outlasting the pause in WaitForCommand.
             WaitForCommand(box, proto::kMemoryRead);
             ::kill(pid, SIGINT);
         },
     .exitStatus = 130,
     .message = kInterrupted},
    {.name = "InterruptBetweenBlocks",
     .timedSampling = true,
     .args = {"--samples", "64", "--rate", "1000", "--averages", "1000"},
     .during =
         [](sim::SimulatedBox& box, pid_t pid) {
             // A second 'm' means that block 1 was read to its end. With 1000 blocks of 64 ms
             // each, the run is far from over when the signal arrives.
             WaitForCommand(box, proto::kMemoryRead, 2);
             ::kill(pid, SIGINT);
         },
     .exitStatus = 130,
     .message = kInterrupted},
    // The program told to end (kill, logging out) or its terminal closed during a run.
    {.name = "TerminatedDuringMemoryRead",
     .args = {"--samples", "65536"},
     .during =
         [](sim::SimulatedBox& box, pid_t pid) {
             // The exit status tells the signals apart although the message is the same: 128 + 15
             // = 143 here, 130 for SIGINT and 129 for SIGHUP.
             WaitForCommand(box, proto::kMemoryRead);
             ::kill(pid, SIGTERM);
         },
     .exitStatus = 128 + SIGTERM,
     .message = kInterrupted},
    {.name = "TerminalClosedDuringSamplingWait",
     .timedSampling = true,
     .args = {"--samples", "65536", "--rate", "1000"},
     .during =
         [](sim::SimulatedBox& box, pid_t pid) {
             WaitForCommand(box, proto::kSample);
             ::kill(pid, SIGHUP);
         },
     .exitStatus = 128 + SIGHUP,
     .message = kInterrupted},
};

// Gives each test a folder of its own that holds just the output file with earlier content, so
// both a changed file and a leftover beside it can be noticed.
class CliFaultTest : public ::testing::TestWithParam<CliFaultCase> {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qel-cli-faults-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_out = m_dir / "rows.txt";
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before any program starts.
        std::ofstream(m_out, std::ios::binary) << kEarlierRows;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Comes back after the program has ended. `whileRunning` receives its process id in the
    // meantime, which is how a row can send signals.
    CliResult Measure(const sim::SimulatedBox& box, const std::vector<std::string>& extra,
                      std::function<void(pid_t)> whileRunning = {}) {
        CliRun run;
        run.args = {"measure", "--port", box.DevicePath(), "--output", m_out.string()};
        run.args.insert(run.args.end(), extra.begin(), extra.end());
        run.whileRunning = std::move(whileRunning);
        return RunProgram(QEL_CLI_PATH, run);
    }

    // The file as it was and nothing beside it.
    void ExpectOutputUntouched() {
        EXPECT_EQ(ReadFile(m_out), kEarlierRows);
        // The count of 1 is rows.txt itself; a temporary file left behind would make it 2.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
    }

    // The next run on the box, as the user would start it again.
    void ExpectNextRunWorks(const sim::SimulatedBox& box) {
        const CliResult again = Measure(box, {"--samples", "64"});
        EXPECT_EQ(again.exitStatus, 0) << again.err;
        // One line per sample. The earlier content has one line end of its own, so appending
        // instead of replacing would give 65.
        EXPECT_EQ(Occurrences(ReadFile(m_out), "\r\n"), 64);
    }

    fs::path m_dir;
    fs::path m_out;
};

TEST_P(CliFaultTest, ExitStatusMessageUntouchedOutputAndTheNextRunWorks) {
    const CliFaultCase& c = GetParam();
    sim::Options options;
    // Just one of the two options is set: rows that need a real sampling wait give up the fast
    // box.
    options.fast = !c.timedSampling;
    options.noPace = c.timedSampling;
    sim::SimulatedBox box(options);
    ASSERT_TRUE(box.Start());
    if (c.fault) {
        sim::FaultSpec fault;
        ASSERT_TRUE(sim::ParseFault(c.fault, fault));
        box.SetFault(fault);
    }

    const auto launched = Clock::now();
    // Stays at the launch time should the callback not run, so the measured time can only come out
    // longer.
    auto faultAt = launched;
    const CliResult r = Measure(box, c.args, [&](pid_t pid) {
        if (c.during) c.during(box, pid);
        // Rows with a preset fault get here right after the launch, so their bound covers the
        // whole run.
        faultAt = Clock::now();
    });
    const double seconds = std::chrono::duration<double>(Clock::now() - faultAt).count();

    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    EXPECT_EQ(Occurrences(r.err, c.message), 1) << r.err;
    // Interrupted runs have no detail. The line breaks on both sides demand a whole line that is
    // not the first one.
    if (*c.detail != '\0') {
        EXPECT_EQ(Occurrences(r.err, std::string("\nqel-cli measure: ") + c.detail + "\n"), 1) << r.err;
    }
    EXPECT_LT(seconds, c.bound);
    // Must come before the next run, which replaces the file.
    ExpectOutputUntouched();

    box.SetFault({});
    // The stall lasts 5 s from some moment after the launch, so 5.5 s leaves half a second for the
    // program to reach byte 40. If that time has already passed, there is no wait.
    if (c.silentAfter) std::this_thread::sleep_until(launched + 5500ms);
    ExpectNextRunWorks(box);
}

INSTANTIATE_TEST_SUITE_P(Matrix, CliFaultTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CliFaultCase>& info) { return info.param.name; });

// Reuses the folder and the helpers. Its tests are not parameterized, so GetParam() must not be
// called in them.
class CliPortFaultTest : public CliFaultTest {};

TEST_F(CliPortFaultTest, PortThatDoesNotExistOrIsInUse) {
    sim::Options options;
    options.fast = true;
    sim::SimulatedBox box(options);
    ASSERT_TRUE(box.Start());

    CliRun missing;
    missing.args = {"measure", "--port", "/dev/qel-no-such-port", "--output", m_out.string()};
    CliResult r = RunProgram(QEL_CLI_PATH, missing);
    // A port that can't be opened gives 3, while a link that fails after opening gives 4.
    EXPECT_EQ(r.exitStatus, 3);
    EXPECT_EQ(Occurrences(r.err, "Can't open communication port"), 1) << r.err;
    // The reason follows on a line of its own.
    EXPECT_EQ(Occurrences(r.err, "\nqel-cli measure: /dev/qel-no-such-port: No such file or directory (ENOENT)\n"), 1)
        << r.err;
    ExpectOutputUntouched();

    // Held in an optional so that the port can be let go in the middle of the test.
    std::optional<CSerialPort> held(std::in_place);
    ASSERT_EQ(held->Open(box.DevicePath(), 115200, 8), 0);
    r = Measure(box, {"--samples", "64"});
    EXPECT_EQ(r.exitStatus, 3);
    EXPECT_EQ(Occurrences(r.err, "Can't open communication port"), 1) << r.err;
    EXPECT_EQ(Occurrences(r.err, "\nqel-cli measure: " + box.DevicePath() + " is in use by another program\n"), 1)
        << r.err;
    ExpectOutputUntouched();
    // The refused program must not have sent a single byte into a port that someone else holds.
    EXPECT_TRUE(box.HostBytes().empty());

    // The port has to be free before the next run, which would otherwise be refused in the same
    // way.
    held.reset();
    ExpectNextRunWorks(box);
}

}  // namespace
