// The worker's fault matrix over a pseudo-terminal: for every way the box or the port fails and
// for Stop in every phase, the run ends in bounded time with running back to 0, the record
// keeps what was published before, and the next run on the same port works.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "device/protocol.h"
#include "device/serial_port.h"
#include "engine/run_failure.h"
#include "host_wire.h"
#include "run_helpers.h"
#include "sim/simulated_box.h"
#include "wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A one-byte read gives up after 3 s; the bounds below add this much for the drain, the
// close and a slow (sanitized) build.
constexpr double kReadTimeout = 3.0;
constexpr double kSlack = 4.0;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int BlocksDone() {
    CSingleLock lock(&spectrumLock, true);
    return theRecord.averagesDone;
}

std::vector<double> Series(int n) { return {theRecord.timeSeries1, theRecord.timeSeries1 + n}; }

// Seconds from `from` until the worker has cleared running (and its thread has ended).
double SecondsToEnd(Clock::time_point from) {
    WaitUntil([] { return theRecord.running.load() == 0; }, 120s);
    JoinRun();
    return SecondsSince(from);
}

sim::FaultSpec Fault(const char* text) {
    sim::FaultSpec fault;
    EXPECT_TRUE(sim::ParseFault(text, fault)) << text;
    return fault;
}

// Byte counts of the host's side of a single-channel run of 64 samples: F (7) and c (9) once,
// 16 bytes; then per block a (6), s (2), a (6), m (2), 16 data requests and ESC, 33 bytes. The
// first block's data requests are bytes 33 to 48, block 2 begins with byte 50.

struct FaultCase {
    const char* name = "";
    bool timedSampling = false;   // the box takes N / rate to sample (no line pacing either way)
    RunSpec run;                  // port filled in by the test
    const char* fault = nullptr;  // set before the run
    // Acts on the box or the run while it goes; returns the moment the fault took effect.
    std::function<Clock::time_point(sim::SimulatedBox&)> during;
    int statusAdded = 0;       // beside STATUS_RUNNING
    int blocksPublished = 0;   // averagesDone afterwards; -1: at least one, fewer than requested
    double bound = 0;          // seconds from the fault to running == 0
    bool silentAfter = false;  // the box stays silent for its 5 s stall after the run
    const char* detail = "";   // RunFailure() afterwards: what exactly failed
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

Clock::time_point WhenSampling(sim::SimulatedBox& box) {
    EXPECT_TRUE(WaitUntil([&box] { return CountCommands(box.HostBytes(), proto::kSample) > 0; }));
    std::this_thread::sleep_for(50ms);
    return Clock::now();
}

Clock::time_point WhenReading(sim::SimulatedBox&) {
    EXPECT_TRUE(WaitUntil([] { return theRecord.samplesAcquired.load() > 0; }));
    return Clock::now();
}

Clock::time_point WhenBlocksDone(int blocks) {
    EXPECT_TRUE(WaitUntil([blocks] { return BlocksDone() >= blocks; }));
    return Clock::now();
}

// A run of one block of 64 samples on `port`.
RunSpec Port(const std::string& port) {
    RunSpec spec;
    spec.port = port;
    return spec;
}

RunSpec Run(int samples, int rate = 20000, int averages = 1) {
    RunSpec spec;
    spec.samples = samples;
    spec.rate = rate;
    spec.averages = averages;
    return spec;
}

const FaultCase kCases[] = {
    {.name = "HangUpDuringMemoryRead",
     .run = Run(64),
     .fault = "hangup-after=40",  // the 9th data request of the first block
     .during = {},
     .statusAdded = STATUS_LINK_FAILED,
     .bound = kSlack,
     // byte 41 is the 9th of the 16 data requests (bytes 33 to 48)
     .detail = "the device went away (EIO) during the memory read at request 9 of 16"},
    {.name = "HangUpDuringSamplingWait",
     .timedSampling = true,
     .run = Run(65536, 1000),  // 65 s of sampling: the hang-up comes long before its end
     .during =
         [](sim::SimulatedBox& box) {
             const auto at = WhenSampling(box);
             EXPECT_TRUE(box.HangUpNow());
             return at;
         },
     .statusAdded = STATUS_LINK_FAILED,
     .bound = kSlack,
     // the line drops while the worker waits for the end of sampling
     .detail = "the device went away (EIO) during the sampling wait"},
    {.name = "HangUpBetweenBlocks",
     .run = Run(64, 20000, 3),
     .fault = "hangup-after=49",  // at block 2's first byte
     .during = {},
     .statusAdded = STATUS_LINK_FAILED,
     .blocksPublished = 1,
     .bound = kSlack,
     // byte 50 is '$' of block 2's first 'a' command
     .detail = "the device went away (EIO) waiting for the echo of byte 0x24 (1 of 6) of the 'a' command"},
    {.name = "EchoNeverComes",
     .run = Run(64),
     .fault = "no-echo-after=9",  // the third byte of 'c'
     .during = {},
     .statusAdded = STATUS_LINK_FAILED,
     .bound = kReadTimeout + kSlack,
     // byte 10 is the third of 'c' ('$' 'c' 0x00 ...)
     .detail = "no echo for byte 0x00 (3 of 9) of the 'c' command within 3 s"},
    {.name = "DataRequestNeverAnswered",
     .run = Run(64),
     .fault = "no-echo-after=40",
     .during = {},
     .statusAdded = STATUS_LINK_FAILED,
     .bound = kReadTimeout + kSlack,
     // byte 41 is the 9th data request; the read gives up after 3 s
     .detail = "no answer within 3 s during the memory read at request 9 of 16"},
    {.name = "BoxStallsMidBlock",
     .run = Run(64),
     .fault = "stall-after=40",  // silent for 5 s from the 9th data request on
     .during = {},
     .statusAdded = STATUS_LINK_FAILED,
     .bound = kReadTimeout + kSlack,
     .silentAfter = true,
     // as above: the stall lasts longer than the read time-out
     .detail = "no answer within 3 s during the memory read at request 9 of 16"},
    {.name = "GarbageEchoes",
     .run = Run(64),
     .fault = "garbage-echo",
     .during = {},
     .statusAdded = STATUS_LINK_FAILED,
     .bound = kSlack,
     // the first byte of 'F' (0x24) comes back inverted
     .detail = "the box echoed 0xdb for byte 0x24 (1 of 7) of the 'F' command"},
    {.name = "StopRightAfterStart",
     .run = Run(64),
     .during =
         [](sim::SimulatedBox&) {
             RequestStop();
             return Clock::now();
         },
     .statusAdded = STATUS_STOPPED,
     .bound = kSlack},
    {.name = "StopDuringSamplingWait",
     .timedSampling = true,
     .run = Run(65536, 1000),
     .during =
         [](sim::SimulatedBox& box) {
             const auto at = WhenSampling(box);
             RequestStop();
             return at;
         },
     .statusAdded = STATUS_STOPPED,
     .bound = kSlack},
    {.name = "StopDuringMemoryRead",
     .run = Run(65536),
     .during =
         [](sim::SimulatedBox& box) {
             const auto at = WhenReading(box);
             RequestStop();
             return at;
         },
     .statusAdded = STATUS_STOPPED,
     .bound = kSlack},
    {.name = "StopBetweenBlocks",
     .timedSampling = true,
     .run = Run(64, 1000, 1000),  // 64 ms of sampling per block
     .during =
         [](sim::SimulatedBox&) {
             const auto at = WhenBlocksDone(2);
             RequestStop();
             return at;
         },
     .statusAdded = STATUS_STOPPED,
     .blocksPublished = -1,
     .bound = kSlack},
};

class WorkerFaultTest : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override { ResetRecord(); }
    void TearDown() override {
        RequestStop();
        ResetRecord();
    }
};

TEST_P(WorkerFaultTest, RunEndsInTimeKeepsThePreviousBlockAndTheNextRunWorks) {
    const FaultCase& c = GetParam();
    sim::Options options;
    options.fast = !c.timedSampling;
    options.noPace = c.timedSampling;
    sim::SimulatedBox box(options);
    ASSERT_TRUE(box.Start());

    // The block that was there before.
    RunToEnd(Port(box.DevicePath()));
    ASSERT_EQ(theRecord.status.load(), STATUS_RUNNING);
    const std::vector<double> previous = Series(64);

    box.ClearTrace();
    if (c.fault) box.SetFault(Fault(c.fault));
    RunSpec run = c.run;
    run.port = box.DevicePath();
    const auto launched = Clock::now();
    LaunchAsStart(run);
    const auto faultAt = c.during ? c.during(box) : launched;
    const double seconds = SecondsToEnd(faultAt);

    EXPECT_LT(seconds, c.bound);
    EXPECT_EQ(theRecord.running.load(), 0);
    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING | c.statusAdded);
    EXPECT_EQ(theRecord.averagesRequested, 1);
    EXPECT_EQ(RunFailure(), c.detail);
    if (c.blocksPublished >= 0) {
        EXPECT_EQ(BlocksDone(), c.blocksPublished);
    } else {
        EXPECT_GE(BlocksDone(), 1);
        EXPECT_LT(BlocksDone(), c.run.averages);
    }
    if (BlocksDone() == 0) {
        // Nothing of the unfinished block reached the record.
        EXPECT_EQ(Series(64), previous);
    } else {
        for (double v : Series(run.samples)) ASSERT_LT(std::abs(v), 10.6);
    }

    // The worker has let go of the port, and the box (whose fault has passed) takes the next
    // run at once, under the path it serves on now.
    box.SetFault({});
    if (c.silentAfter) std::this_thread::sleep_until(launched + 5500ms);
    {
        CSerialPort port;
        EXPECT_EQ(port.Open(box.DevicePath(), 115200, 8), 0);
    }
    stopRequested = 0;
    RunToEnd(Port(box.DevicePath()));
    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING);
    EXPECT_EQ(BlocksDone(), 1);
}

INSTANTIATE_TEST_SUITE_P(Matrix, WorkerFaultTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

class WorkerPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRecord();
        sim::Options options;
        options.fast = true;
        m_box = std::make_unique<sim::SimulatedBox>(options);
        ASSERT_TRUE(m_box->Start());
        RunToEnd(Port(m_box->DevicePath()));
        m_previous = Series(64);
        // The run's last byte (ESC) may reach the box after the worker has ended.
        SettledHostBytes(*m_box);
        m_box->ClearTrace();
    }
    void TearDown() override { ResetRecord(); }

    // The refused run: status -1 at once, nothing sent, the record as it was, `detail` saying
    // why; then the next run on the same port works.
    void ExpectRefusedThenWorks(const std::string& port, const std::string& detail,
                                const std::function<void()>& release) {
        const auto start = Clock::now();
        RunToEnd(Port(port));
        EXPECT_LT(SecondsSince(start), kSlack);
        EXPECT_EQ(theRecord.status.load(), STATUS_PORT_FAILED);
        EXPECT_EQ(RunFailure(), detail);
        EXPECT_EQ(theRecord.running.load(), 0);
        EXPECT_EQ(Series(64), m_previous);
        EXPECT_TRUE(SettledHostBytes(*m_box).empty());
        release();
        RunToEnd(Port(m_box->DevicePath()));
        EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING);
        EXPECT_EQ(BlocksDone(), 1);
        m_previous = Series(64);
        SettledHostBytes(*m_box);
        m_box->ClearTrace();
    }

    std::unique_ptr<sim::SimulatedBox> m_box;
    std::vector<double> m_previous;
};

TEST_F(WorkerPortTest, PortThatDoesNotExist) {
    ExpectRefusedThenWorks("/dev/qel-no-such-port", "/dev/qel-no-such-port: No such file or directory (ENOENT)",
                           [] {});
    ExpectRefusedThenWorks("COM256", "\"COM256\" names no port (COM1 ... COM255, a /dev/ path or SIM)", [] {});
}

TEST_F(WorkerPortTest, PortInUseHere) {
    auto held = std::make_unique<CSerialPort>();
    ASSERT_EQ(held->Open(m_box->DevicePath(), 115200, 8), 0);
    ExpectRefusedThenWorks(m_box->DevicePath(), m_box->DevicePath() + " is already open in this program",
                           [&held] { held.reset(); });
}

TEST_F(WorkerPortTest, PortInUseByAnotherProcess) {
    const std::string marker = "/tmp/qel-fault-held-" + std::to_string(::getpid());
    std::filesystem::remove(marker);
    CliRun holder;
    holder.args = {"hold", m_box->DevicePath(), marker};
    holder.whileRunning = [&](pid_t pid) {
        ASSERT_TRUE(WaitUntil([&marker] { return std::filesystem::exists(marker); }));
        ExpectRefusedThenWorks(m_box->DevicePath(), m_box->DevicePath() + " is in use by another program", [pid] {
            ::kill(pid, SIGTERM);
            // Gone, and its port with it; RunProgram collects the status afterwards.
            siginfo_t info{};
            ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
        });
    };
    RunProgram(QEL_FAULT_HELPER_PATH, holder);
    std::filesystem::remove(marker);
}

// A program that returns from main while its worker is reading a block: the worker is asked
// to stop and ends its dialogue (ESC, drain, close) before the program goes, in bounded time,
// and the box takes the next run.
TEST(WorkerProgramExit, ReturningFromMainDuringARunStopsTheWorker) {
    ResetRecord();
    sim::Options options;
    options.fast = true;
    sim::SimulatedBox box(options);
    ASSERT_TRUE(box.Start());
    const auto start = Clock::now();
    CliRun helper;
    helper.args = {"exit-mid-run", box.DevicePath(), "65536"};
    const CliResult r = RunProgram(QEL_FAULT_HELPER_PATH, helper);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "exiting\n");
    EXPECT_LT(SecondsSince(start), 10.0);

    const std::string wire = DescribeHostBytes(SettledHostBytes(box));
    EXPECT_EQ(wire.rfind("F c a s a m 0x", 0), 0u) << wire;
    EXPECT_EQ(wire.substr(wire.size() - 4), " ESC") << wire;

    RunToEnd(Port(box.DevicePath()));
    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING);
    ResetRecord();
}

}  // namespace
