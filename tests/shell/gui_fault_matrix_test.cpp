// The window's fault matrix: for every way the box or the port fails, for Stop in every phase and
// for the main window closed during a run, the run ends in bounded time, the user is told once,
// the commands are enabled again, the previous block stays in the record, and the next Start
// works without restarting the program.
#include <gtest/gtest.h>

#include <QAction>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "device/protocol.h"
#include "device/serial_port.h"
#include "gui_test_support.h"
#include "platform/cmd_ui.h"
#include "shell/acquisition_bar.h"
#include "shell/main_frame.h"
#include "shell/measurement_keeping.h"
#include "shell/qel_doc.h"
#include "shell/run_monitor.h"

using gui_test::MessageRecorder;
using gui_test::WaitFor;

namespace {
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new gui_test::QtEnvironment<>);

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kReadTimeout = 3.0;
constexpr double kSlack = 4.0;

// Items of the samples list: item i is 2^(i + 6) samples.
constexpr int k64Samples = 0;
constexpr int k65536Samples = 10;

bool Enabled(CQELDoc& doc, void (CQELDoc::*update)(CCmdUI*)) {
    QAction action;
    CCmdUI ui(&action);
    (doc.*update)(&ui);
    return action.isEnabled();
}

int BlocksDone() {
    CSingleLock lock(&spectrumLock, true);
    return theRecord.averagesDone;
}

std::vector<double> Series(int n) {
    CSingleLock lock(&seriesLock, true);
    return {theRecord.timeSeries1, theRecord.timeSeries1 + n};
}

int CountCommands(const sim::SimulatedBox& box, std::uint8_t letter) {
    const std::vector<std::uint8_t> bytes = box.HostBytes();
    int count = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == proto::kCommandStart && bytes[i + 1] == letter) ++count;
    return count;
}

struct RunContext {
    CMainFrame& frame;
    CQELDoc& doc;
    sim::SimulatedBox& box;  // the box the run talks to
};

struct GuiFaultCase {
    const char* name = "";
    bool timedBox = false;  // a box of its own that takes N / rate to sample, else SIM
    int samplesItem = k64Samples;
    const char* rate = "20000";
    int averages = 1;
    const char* fault = nullptr;
    // Acts while the run goes; the fault's moment is taken when it returns.
    std::function<void(RunContext&)> during;
    int statusAdded = 0;         // beside STATUS_RUNNING
    const char* message = "";    // the one message box, or none when empty
    const char* pane = "";       // the message pane afterwards
    bool somePublished = false;  // blocks of this run were published before the fault
    double bound = kSlack;       // seconds from the fault to running == 0
    bool silentAfter = false;    // the box stays silent for its 5 s stall
    // What exactly failed: behind the message box's details and in the status bar (the
    // worker's matrix, tests/e2e/worker_faults_test.cpp, derives each from the byte counts).
    const char* detail = "";
};

void PrintTo(const GuiFaultCase& c, std::ostream* out) { *out << c.name; }

const char* const kLinkFailed = "Communication with the box failed";

void WhenSampling(RunContext& run) {
    EXPECT_TRUE(WaitFor([&run] { return CountCommands(run.box, proto::kSample) > 0; }));
    WaitFor([] { return false; }, 50);
}

void WhenReading(RunContext&) {
    EXPECT_TRUE(WaitFor([] { return theRecord.samplesAcquired.load() > 0; }));
}

const GuiFaultCase kCases[] = {
    {.name = "HangUpDuringMemoryRead",
     .fault = "hangup-after=40",
     .during = {},
     .statusAdded = STATUS_LINK_FAILED,
     .message = kLinkFailed,
     .pane = kLinkFailed,
     .detail = "the device went away (EIO) during the memory read at request 9 of 16"},
    {.name = "HangUpDuringSamplingWait",
     .timedBox = true,
     .samplesItem = k65536Samples,
     .rate = "1000",
     .during =
         [](RunContext& run) {
             WhenSampling(run);
             EXPECT_TRUE(run.box.HangUpNow());
         },
     .statusAdded = STATUS_LINK_FAILED,
     .message = kLinkFailed,
     .pane = kLinkFailed,
     .detail = "the device went away (EIO) during the sampling wait"},
    {.name = "HangUpBetweenBlocks",
     .averages = 3,
     .fault = "hangup-after=49",  // the first byte of block 2
     .during = {},
     .statusAdded = STATUS_LINK_FAILED,
     .message = kLinkFailed,
     .pane = kLinkFailed,
     .somePublished = true,
     .detail = "the device went away (EIO) waiting for the echo of byte 0x24 (1 of 6) of the 'a' command"},
    {.name = "EchoNeverComes",
     .fault = "no-echo-after=9",
     .during = {},
     .statusAdded = STATUS_LINK_FAILED,
     .message = kLinkFailed,
     .pane = kLinkFailed,
     .bound = kReadTimeout + kSlack,
     .detail = "no echo for byte 0x00 (3 of 9) of the 'c' command within 3 s"},
    {.name = "BoxStallsMidBlock",
     .fault = "stall-after=40",
     .during = {},
     .statusAdded = STATUS_LINK_FAILED,
     .message = kLinkFailed,
     .pane = kLinkFailed,
     .bound = kReadTimeout + kSlack,
     .silentAfter = true,
     .detail = "no answer within 3 s during the memory read at request 9 of 16"},
    {.name = "GarbageEchoes",
     .fault = "garbage-echo",
     .during = {},
     .statusAdded = STATUS_LINK_FAILED,
     .message = kLinkFailed,
     .pane = kLinkFailed,
     .detail = "the box echoed 0xdb for byte 0x24 (1 of 7) of the 'F' command"},
    {.name = "StopDuringSamplingWait",
     .timedBox = true,
     .samplesItem = k65536Samples,
     .rate = "1000",
     .during =
         [](RunContext& run) {
             WhenSampling(run);
             run.doc.OnStop();
         },
     .statusAdded = STATUS_STOPPED,
     .pane = "Stopped"},
    {.name = "StopDuringMemoryRead",
     .samplesItem = k65536Samples,
     .during =
         [](RunContext& run) {
             WhenReading(run);
             run.doc.OnStop();
         },
     .statusAdded = STATUS_STOPPED,
     .pane = "Stopped"},
    {.name = "StopBetweenBlocks",
     .timedBox = true,
     .rate = "1000",
     .averages = 1000,
     .during =
         [](RunContext& run) {
             EXPECT_TRUE(WaitFor([] { return BlocksDone() >= 2; }));
             run.doc.OnStop();
         },
     .statusAdded = STATUS_STOPPED,
     .pane = "Stopped",
     .somePublished = true},
    // The main window closed during a run: it stops the run and waits for the worker.
    {.name = "ClosedDuringSamplingWait",
     .timedBox = true,
     .samplesItem = k65536Samples,
     .rate = "1000",
     .during =
         [](RunContext& run) {
             WhenSampling(run);
             run.frame.close();
             EXPECT_EQ(theRecord.running.load(), 0);
         },
     .statusAdded = STATUS_STOPPED,
     .pane = "Stopped"},
    {.name = "ClosedDuringMemoryRead",
     .samplesItem = k65536Samples,
     .during =
         [](RunContext& run) {
             WhenReading(run);
             run.frame.close();
             EXPECT_EQ(theRecord.running.load(), 0);
         },
     .statusAdded = STATUS_STOPPED,
     .pane = "Stopped"},
};

class GuiFaultTest : public ::testing::TestWithParam<GuiFaultCase> {
protected:
    void SetUp() override {
        ASSERT_EQ(m_frame.OnCreate(), 0);
        m_frame.AttachDocument(&m_doc);
        m_doc.m_portName = "SIM";
        theRecord.averagesRequested = 1;
        m_frame.GetAcquisitionBar()->SetCurSel(k64Samples);
        // The box behind SIM starts on first use; a good block is the one to keep.
        StartAndExpectComplete();
        ASSERT_NE(sim::InstalledBox(), nullptr);
    }
    void TearDown() override {
        RequestStop();
        JoinRun();
        if (sim::InstalledBox()) sim::InstalledBox()->SetFault({});
    }

    void StartAndExpectComplete() {
        MessageRecorder messages;
        m_doc.OnStart();
        ASSERT_TRUE(gui_test::WaitForRunEnd());
        EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING);
        EXPECT_EQ(m_frame.GetMessageText(), "Measurement complete");
        EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
    }

    // Every command that a run disables is enabled again, and Stop is not.
    void ExpectCommandsEnabledAgain() {
        for (auto update :
             {&CQELDoc::OnUpdateStart, &CQELDoc::OnUpdateStartAveraging, &CQELDoc::OnUpdateAnalogOutput,
              &CQELDoc::OnUpdateDigitalOutput, &CQELDoc::OnUpdateRelayA, &CQELDoc::OnUpdateRelayB})
            EXPECT_TRUE(Enabled(m_doc, update));
        EXPECT_FALSE(Enabled(m_doc, &CQELDoc::OnUpdateStop));
    }

    CMainFrame m_frame;
    CQELDoc m_doc;
};

TEST_P(GuiFaultTest, TellsOnceEnablesCommandsKeepsTheBlockAndStartsAgain) {
    const GuiFaultCase& c = GetParam();
    std::unique_ptr<sim::SimulatedBox> timedBox;
    sim::SimulatedBox* box = sim::InstalledBox();
    if (c.timedBox) {
        sim::Options options;
        options.noPace = true;
        timedBox = std::make_unique<sim::SimulatedBox>(options);
        ASSERT_TRUE(timedBox->Start());
        box = timedBox.get();
        m_doc.m_portName = QString::fromStdString(box->DevicePath());
    }
    const std::vector<double> previous = Series(64);
    const int blocksBefore = BlocksDone();

    box->ClearTrace();
    if (c.fault) {
        sim::FaultSpec fault;
        ASSERT_TRUE(sim::ParseFault(c.fault, fault));
        box->SetFault(fault);
    }
    m_frame.GetAcquisitionBar()->SetCurSel(c.samplesItem);
    m_frame.GetAcquisitionBar()->SetRateText(c.rate);
    theRecord.averagesRequested = c.averages;

    MessageRecorder messages;
    const auto started = Clock::now();
    m_doc.OnStart();
    ASSERT_EQ(theRecord.running.load(), 1);
    RunContext run{m_frame, m_doc, *box};
    if (c.during) c.during(run);
    const auto faultAt = Clock::now();
    ASSERT_TRUE(WaitFor([] { return theRecord.running.load() == 0; }, 60000));
    const double seconds = std::chrono::duration<double>(Clock::now() - faultAt).count();
    ASSERT_TRUE(gui_test::WaitForRunEnd());

    EXPECT_LT(seconds, c.bound);
    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING | c.statusAdded);
    // A window closed with blocks published asks about them first (answered with OK: Discard);
    // that question is not the run's message.
    QStringList said = messages.Texts();
    said.removeIf(
        [this](const QString& text) { return text == measurement_keeping::Question(m_doc.GetTitle()); });
    if (*c.message) {
        EXPECT_EQ(said, QStringList{c.message});
        EXPECT_EQ(messages.Details(), QStringList{c.detail});
    } else {
        EXPECT_TRUE(said.isEmpty()) << said.join('|').toStdString();
    }
    EXPECT_EQ(m_frame.GetMessageText(), c.pane);
    EXPECT_EQ(m_frame.GetFailureDetail(), c.detail);
    ExpectCommandsEnabledAgain();
    if (c.somePublished) {
        EXPECT_GE(BlocksDone(), 1);
        EXPECT_LT(BlocksDone(), c.averages);
    } else {
        // Nothing published: the record holds the run before, whole, for every window.
        EXPECT_EQ(BlocksDone(), blocksBefore);
        EXPECT_EQ(Series(64), previous);
    }
    // Later polls say nothing more.
    m_frame.GetRunMonitor()->Poll();
    WaitFor([] { return false; }, 200);
    EXPECT_LE(messages.Texts().size(), 1);

    // Start again on the box behind SIM, whose fault has passed, without restarting anything.
    sim::InstalledBox()->SetFault({});
    if (c.silentAfter) std::this_thread::sleep_until(started + 5500ms);
    m_doc.m_portName = "SIM";
    m_frame.GetAcquisitionBar()->SetCurSel(k64Samples);
    m_frame.GetAcquisitionBar()->SetRateText("20000");
    StartAndExpectComplete();
    EXPECT_EQ(BlocksDone(), 1);
}

INSTANTIATE_TEST_SUITE_P(Matrix, GuiFaultTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GuiFaultCase>& info) { return info.param.name; });

class GuiPortFaultTest : public GuiFaultTest {};

TEST_F(GuiPortFaultTest, PortThatDoesNotExistOrIsInUse) {
    std::optional<CSerialPort> held(std::in_place);
    struct Case {
        const char* name;
        QString port;
    } const cases[] = {{"missing", "/dev/qel-no-such-port"}, {"held here", "SIM"}};
    ASSERT_EQ(held->Open("SIM", 115200, 8), 0);
    const std::vector<double> previous = Series(64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        m_doc.m_portName = c.port;
        m_doc.OnStart();
        ASSERT_TRUE(gui_test::WaitForRunEnd());
        EXPECT_EQ(theRecord.status.load(), STATUS_PORT_FAILED);
        EXPECT_EQ(messages.Texts(), QStringList{"Can't open communication port"});
        EXPECT_EQ(m_frame.GetMessageText(), "Can't open communication port");
        ExpectCommandsEnabledAgain();
        EXPECT_EQ(Series(64), previous);
    }
    held.reset();
    m_doc.m_portName = "SIM";
    StartAndExpectComplete();
}

}  // namespace
