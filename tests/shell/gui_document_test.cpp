// The document's commands against the simulated box: Start, Start averaging, Stop, Preferences,
// relays, their enabling, and what the status bar and message boxes say about a run.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

#include "control/gui/averaging_dlg.h"
#include "control/gui/properties_dlg.h"
#include "gui_test_support.h"
#include "platform/cmd_ui.h"
#include "shell/acquisition_bar.h"
#include "shell/main_frame.h"
#include "shell/qel_doc.h"
#include "shell/run_monitor.h"
#include "shell/run_status.h"

using gui_test::MessageRecorder;
using gui_test::WaitFor;
using gui_test::WaitForRunEnd;

namespace {
// The pointer is kept only so that its initializer runs: the environment is registered while
// statics are initialized, before the first test. GoogleTest takes ownership of the object, so it
// must not be deleted here.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new gui_test::QtEnvironment<>);

// The enabled state and check mark the document's update handlers give one command.
struct CommandState {
    bool enabled;
    bool checked;
};
// Runs one update handler, chosen by member pointer, on a throwaway action, so no menu or toolbar
// is needed. The action starts enabled and unchecked: a false `enabled` or a true `checked` is
// therefore the handler's doing.
CommandState stateOf(CQELDoc& doc, void (CQELDoc::*update)(CCmdUI*)) {
    QAction action;
    action.setEnabled(true);
    CCmdUI ui(&action);
    (doc.*update)(&ui);
    return {action.isEnabled(), action.isChecked()};
}

// Each test gets its own frame and document, but `theRecord`, `runPortName` and the simulated box
// are shared by the whole program, so values left by one test are visible to the next. TearDown
// runs before the members are destroyed, which means no run is still going when `doc` goes away.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(frame.OnCreate(), 0);
        frame.AttachDocument(&doc);
        doc.m_portName = "SIM";
        // The count lives in the shared record, so it is put back to one block here whatever the
        // test before did.
        theRecord.averagesRequested = 1;
        // There is no box until something has used the SIM port, hence the null check. The empty
        // fault clears one left behind by a test that ended early on a failed assertion.
        if (sim::InstalledBox()) sim::InstalledBox()->SetFault({});
    }
    void TearDown() override {
        // The stop is requested before the join: several tests start 1000 blocks, and a failed
        // assertion may leave such a run going, which the join would otherwise wait out. The fault
        // is cleared only after the worker has ended.
        RequestStop();
        JoinRun();
        if (sim::InstalledBox()) sim::InstalledBox()->SetFault({});
    }
    CAcquisitionBar* bar() { return frame.GetAcquisitionBar(); }
    int blocksDone() {
        // The worker updates this count during a run, so it is read under `spectrumLock`; the
        // value is copied for the return before the lock is released.
        CSingleLock lock(&spectrumLock, true);
        return theRecord.averagesDone;
    }

    CMainFrame frame;
    CQELDoc doc;
};
}  // namespace

TEST(RunStatusText, ProgressAndOutcomes) {
    // This overload is given the finished numbers: block, total and percent.
    EXPECT_EQ(run_status::ProgressText(3, 10, 45), "Block 3 of 10, 45 %");
    // Two blocks done of ten, 461 of 1024 samples into the third: 45 % (rounded down).
    EXPECT_EQ(run_status::ProgressText(2, 10, 461, 1024), "Block 3 of 10, 45 %");
    // The block shown is normally the number done plus one, but it stops at the total: with 10 of
    // 10 done the text says block 10, not 11. The percentage is that of the current block, not of
    // the run; in the case above the whole run would be at only 24 %.
    EXPECT_EQ(run_status::ProgressText(10, 10, 1024, 1024), "Block 10 of 10, 100 %");

    // The combined flags fix the order of precedence: a link failure wins over a stop, and a stop
    // wins over an overrange. STATUS_RUNNING stays set after the end and by itself means a
    // completed run. Only the failures set `failed`; an overrange does not.
    struct Case {
        int status;
        const char* text;
        bool failed;
    } const cases[] = {
        {STATUS_RUNNING, "Measurement complete", false},
        {STATUS_RUNNING | STATUS_STOPPED, "Stopped", false},
        {STATUS_RUNNING | STATUS_OVERRANGE, "Overrange", false},
        {STATUS_RUNNING | STATUS_OVERRANGE | STATUS_STOPPED, "Stopped", false},
        {STATUS_PORT_FAILED, "Can't open communication port", true},
        {STATUS_RUNNING | STATUS_LINK_FAILED, "Communication with the box failed", true},
        {STATUS_RUNNING | STATUS_STOPPED | STATUS_LINK_FAILED, "Communication with the box failed", true},
        {STATUS_NO_MEMORY, "Not enough memory for the measurement", true},
        {STATUS_BAD_PARAMETERS, "The measurement parameters are not valid", true},
    };
    for (const Case& c : cases) {
        const run_status::Outcome outcome = run_status::DescribeEnd(c.status);
        EXPECT_EQ(outcome.text, c.text) << c.status;
        EXPECT_EQ(outcome.failed, c.failed) << c.status;
    }
}

TEST_F(DocumentTest, NewDocumentDefaults) {
    EXPECT_EQ(CQELDoc().m_portName, CQELDoc::DefaultPortName());
    EXPECT_EQ(CQELDoc::DefaultPortName(), "COM1");
    CQELDoc fresh;
    EXPECT_EQ(fresh.m_relayA, 0);
    EXPECT_EQ(fresh.m_relayB, 0);
    EXPECT_TRUE(stateOf(fresh, &CQELDoc::OnUpdateStart).enabled);
    EXPECT_TRUE(stateOf(fresh, &CQELDoc::OnUpdateStartAveraging).enabled);
    EXPECT_FALSE(stateOf(fresh, &CQELDoc::OnUpdateStop).enabled);
    // SetUp stored this 1; creating further documents must not change the shared count.
    EXPECT_EQ(theRecord.averagesRequested, 1);
}

TEST_F(DocumentTest, StartOnTheSimulatedBoxCompletes) {
    MessageRecorder messages;
    doc.OnStart();
    // Defaults: N = 1024, rate 20000, input 1 only.
    EXPECT_EQ(theRecord.samplesPerBlock, 1024);
    // The parameters are checked as soon as OnStart returns, without waiting for the end: they
    // have to be in the record by then.
    EXPECT_EQ(theRecord.rate, 20000);
    EXPECT_EQ(theRecord.channel1, 1);
    EXPECT_EQ(theRecord.channel2, 0);
    EXPECT_DOUBLE_EQ(theRecord.timeAxis[1], 0.00005);        // 1 / 20000 s
    EXPECT_DOUBLE_EQ(theRecord.frequencyAxis[1], 19.53125);  // 20000 / 1024 Hz
    EXPECT_EQ(runPortName, "SIM");
    ASSERT_TRUE(WaitForRunEnd());
    // The comparison is for equality, so it also rules out the stopped, overrange and failure
    // bits. Whether a run is going is told by `running`, not by this bit.
    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING);
    EXPECT_EQ(blocksDone(), 1);
    EXPECT_EQ(theRecord.samplesAcquired.load(), 1024);
    EXPECT_EQ(frame.GetMessageText(), "Measurement complete");
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_TRUE(stateOf(doc, &CQELDoc::OnUpdateStart).enabled);
    EXPECT_FALSE(stateOf(doc, &CQELDoc::OnUpdateStop).enabled);
}

TEST_F(DocumentTest, EnablingFollowsTheRunAndStopEndsIt) {
    // Set directly, without sending anything to the box, so that one relay has a mark and the
    // other has none when the handlers are checked below.
    doc.m_relayA = 1;
    {
        // The answer must exist before the command opens its modal dialog, because
        // OnStartAveraging returns only after the dialog has closed. The inner scope ends it
        // before the rest of the test.
        gui_test::ModalAnswer answer([](QDialog& d) {
            static_cast<CAveragingDlg&>(d).AveragesEdit()->setText("1000");
            return gui_test::PressOk(d);
        });
        doc.OnStartAveraging();
    }
    ASSERT_EQ(theRecord.running.load(), 1);
    using Update = void (CQELDoc::*)(CCmdUI*);
    for (Update update :
         {&CQELDoc::OnUpdateStart, &CQELDoc::OnUpdateStartAveraging, &CQELDoc::OnUpdateAnalogOutput,
          &CQELDoc::OnUpdateDigitalOutput, &CQELDoc::OnUpdateRelayA, &CQELDoc::OnUpdateRelayB})
        EXPECT_FALSE(stateOf(doc, update).enabled);
    EXPECT_TRUE(stateOf(doc, &CQELDoc::OnUpdateStop).enabled);
    EXPECT_TRUE(stateOf(doc, &CQELDoc::OnUpdateRelayA).checked);  // the mark stays while disabled
    EXPECT_FALSE(stateOf(doc, &CQELDoc::OnUpdateRelayB).checked);

    // A Start that arrives anyway leaves the run alone.
    const std::string port = runPortName;
    // A rate different from the one in use: had the second Start been accepted, the record would
    // hold 1000 instead of 20000.
    bar()->SetRateText("1000");
    doc.OnStart();
    EXPECT_EQ(theRecord.rate, 20000);
    EXPECT_EQ(runPortName, port);

    // The progress text does not appear at once after the start, so the test waits for the first
    // one instead of reading the pane directly.
    ASSERT_TRUE(WaitFor([&] { return frame.GetMessageText().startsWith("Block "); }));
    EXPECT_TRUE(frame.GetMessageText().contains(QStringLiteral(" of 1000 \u00B7 ")))
        << frame.GetMessageText().toStdString();

    doc.OnStop();
    // Stop only asks; Start stays disabled until the worker has ended the run.
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_TRUE(theRecord.status.load() & STATUS_STOPPED);
    EXPECT_LT(blocksDone(), 1000);
    EXPECT_EQ(frame.GetMessageText(), "Stopped");
    EXPECT_TRUE(stateOf(doc, &CQELDoc::OnUpdateStart).enabled);
    EXPECT_FALSE(stateOf(doc, &CQELDoc::OnUpdateStop).enabled);
    // The 1000 was for that run only; a stopped averaging run leaves the count at one as a
    // completed one does.
    EXPECT_EQ(theRecord.averagesRequested, 1);
}

TEST_F(DocumentTest, StartAveragingAcceptedWithTen) {
    MessageRecorder messages;
    // Item 0 is 2^6 samples, so the run takes 10 x 64 = 640 samples instead of the 10240 that the
    // default block of 1024 would need.
    bar()->SetCurSel(0);  // 64 samples keep the ten blocks short
    {
        gui_test::ModalAnswer answer([](QDialog& d) {
            static_cast<CAveragingDlg&>(d).AveragesEdit()->setText("10");
            return gui_test::PressOk(d);
        });
        doc.OnStartAveraging();
    }
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(blocksDone(), 10);
    EXPECT_EQ(theRecord.averagesRequested, 1);
    EXPECT_EQ(frame.GetMessageText(), "Measurement complete");

    // The next plain Start acquires one block.
    doc.OnStart();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(blocksDone(), 1);
    EXPECT_TRUE(messages.Texts().isEmpty());
}

TEST_F(DocumentTest, StartAveragingCancelledStartsNothing) {
    theRecord.averagesRequested = 1;
    // Not a status a run would leave here, so finding it unchanged at the end shows that no start
    // got as far as resetting the record.
    theRecord.status.store(12345);  // a marker Start would clear
    {
        gui_test::ModalAnswer answer([](QDialog& d) {
            // The 10 is typed before the dialog is rejected, so a count taken over despite Cancel
            // would show up in `averagesRequested`.
            static_cast<CAveragingDlg&>(d).AveragesEdit()->setText("10");
            d.reject();
            return IDCANCEL;
        });
        doc.OnStartAveraging();
    }
    EXPECT_EQ(theRecord.running.load(), 0);
    EXPECT_EQ(theRecord.averagesRequested, 1);
    EXPECT_EQ(theRecord.status.load(), 12345);
}

TEST_F(DocumentTest, NoChannelShowsTheMessageAndStartsNothing) {
    theRecord.status.store(12345);
    const int samplesBefore = theRecord.samplesPerBlock;
    const int rateBefore = theRecord.rate;
    // The arguments are the first and last button of the group and the one to check. With "X"
    // chosen in both groups, neither input is measured.
    bar()->CheckRadioButton(1005, 1009, 1005);  // "X"
    bar()->CheckRadioButton(1010, 1014, 1010);  // "X"
    bar()->SetCurSel(2);                        // 256
    // The typed 500 is replaced by 1000 in the bar even though the start is refused, so the rate
    // is adjusted before the channels are found missing. The record must not receive it.
    bar()->SetRateText("500");
    MessageRecorder messages;
    {
        gui_test::ModalAnswer answer([](QDialog& d) {
            static_cast<CAveragingDlg&>(d).AveragesEdit()->setText("10");
            return gui_test::PressOk(d);
        });
        doc.OnStartAveraging();
    }
    EXPECT_EQ(messages.Texts(), QStringList{"No measurement channel has been selected"});
    EXPECT_EQ(theRecord.running.load(), 0);
    // The bar shows the rate a run would use; the record keeps the last run whole, and no
    // count of averages is left for the next Start.
    EXPECT_EQ(bar()->GetRateText(), "1000");
    EXPECT_EQ(theRecord.samplesPerBlock, samplesBefore);
    EXPECT_EQ(theRecord.rate, rateBefore);
    EXPECT_EQ(theRecord.status.load(), 12345);
    EXPECT_EQ(theRecord.averagesRequested, 1);
}

TEST_F(DocumentTest, PreferencesDuringARunTakeEffectAtTheNextStart) {
    {
        gui_test::ModalAnswer answer([](QDialog& d) {
            static_cast<CAveragingDlg&>(d).AveragesEdit()->setText("200");
            return gui_test::PressOk(d);
        });
        doc.OnStartAveraging();
    }
    ASSERT_EQ(theRecord.running.load(), 1);
    {
        gui_test::ModalAnswer answer([](QDialog& d) {
            auto& dialog = static_cast<CPropertiesDlg&>(d);
            EXPECT_EQ(dialog.m_portName, "SIM");  // opens on the document's port
            // Cleared after the check, so that the name the document gets can come only from the
            // combo box when OK is pressed.
            dialog.m_portName.clear();
            dialog.PortCombo()->setCurrentText("COM7");
            return gui_test::PressOk(d);
        });
        doc.OnPreferences();
    }
    EXPECT_EQ(doc.m_portName, "COM7");
    // The run keeps the port name it was started with in `runPortName`, apart from the document's
    // setting, so changing the preference cannot redirect it.
    EXPECT_EQ(runPortName, "SIM");
    doc.OnStop();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(frame.GetMessageText(), "Stopped");  // the run went on with SIM until stopped
}

TEST_F(DocumentTest, PreferencesCancelledKeepThePort) {
    gui_test::ModalAnswer answer([](QDialog& d) {
        static_cast<CPropertiesDlg&>(d).PortCombo()->setCurrentText("COM2");
        d.reject();
        return IDCANCEL;
    });
    doc.OnPreferences();
    EXPECT_EQ(doc.m_portName, "SIM");
}

TEST_F(DocumentTest, FailingPortShowsTheMessageOnce) {
    MessageRecorder messages;
    doc.m_portName = "/dev/qel-no-such-port";
    doc.OnStart();
    ASSERT_TRUE(WaitForRunEnd());
    // STATUS_RUNNING is absent here: with no port the worker never began to acquire, unlike a link
    // failure, which comes on top of that bit.
    EXPECT_EQ(theRecord.status.load(), STATUS_PORT_FAILED);
    EXPECT_EQ(messages.Texts(), QStringList{"Can't open communication port"});
    EXPECT_EQ(frame.GetMessageText(), "Can't open communication port");
    // The reason, behind the box's details and beside the message pane.
    const QString why = "/dev/qel-no-such-port: No such file or directory (ENOENT)";
    EXPECT_EQ(messages.Details(), QStringList{why});
    EXPECT_EQ(frame.GetFailureDetail(), why);
    // Later polls do not repeat it.
    frame.GetRunMonitor()->Poll();
    // The condition is never true, so this just lets the time-out pass and gives the monitor the
    // chance to report the same failure again.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(messages.Texts().size(), 1);
}

TEST_F(DocumentTest, BoxThatStopsAnsweringEndsTheRunWithAMessage) {
    MessageRecorder messages;
    doc.OnStart();  // starts the box on first use if no test before did
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_NE(sim::InstalledBox(), nullptr);
    sim::FaultSpec fault;
    fault.kind = sim::FaultSpec::Kind::NoEchoAfter;
    fault.afterBytes = 8;  // inside the first command
    sim::InstalledBox()->SetFault(fault);
    doc.OnStart();
    // The missing echo is noticed only after its 3 s limit, so this wait takes at least that long.
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_TRUE(theRecord.status.load() & STATUS_LINK_FAILED);
    EXPECT_EQ(messages.Texts(), QStringList{"Communication with the box failed"});
    EXPECT_EQ(frame.GetMessageText(), "Communication with the box failed");
    // Bytes 1 to 7 are 'F'; the 9th, the 'c' of the channel command, is the first not echoed.
    // (The 8th, its '$', was answered.)
    const QString why = "no echo for byte 0x63 (2 of 9) of the 'c' command within 3 s";
    EXPECT_EQ(messages.Details(), QStringList{why});
    EXPECT_EQ(frame.GetFailureDetail(), why);
    // The next run starts without the old reason.
    sim::InstalledBox()->SetFault({});
    doc.OnStart();
    // Read straight after the start, not after the end: the old reason has to go when the new run
    // begins, not when it succeeds.
    EXPECT_EQ(frame.GetFailureDetail(), "");
    ASSERT_TRUE(WaitForRunEnd());
}

TEST_F(DocumentTest, RelaysSendBothStatesAndShowThem) {
    doc.OnStart();  // makes sure the box runs
    ASSERT_TRUE(WaitForRunEnd());
    sim::SimulatedBox* box = sim::InstalledBox();
    ASSERT_NE(box, nullptr);
    MessageRecorder messages;
    struct Step {
        void (CQELDoc::*command)();
        // Each press toggles one relay, but the byte sent carries both: A on gives 0x01, B on
        // gives 0x03, and A off again leaves 0x02. The order of the steps matters because each
        // builds on the state before it.
        std::uint8_t state;  // bit 0 relay A, bit 1 relay B
    } const steps[] = {{&CQELDoc::OnRelayA, 0x01}, {&CQELDoc::OnRelayB, 0x03}, {&CQELDoc::OnRelayA, 0x02}};
    for (const Step& step : steps) {
        // Drops the bytes of the earlier steps, so the comparison below sees this command alone:
        // '$', 'V' and the state byte.
        box->ClearTrace();
        (doc.*step.command)();
        EXPECT_EQ(box->HostBytes(), (std::vector<std::uint8_t>{0x24, 0x56, step.state}));
        EXPECT_EQ(box->Outputs().relays, step.state);
        EXPECT_EQ(stateOf(doc, &CQELDoc::OnUpdateRelayA).checked, (step.state & 1) != 0);
        EXPECT_EQ(stateOf(doc, &CQELDoc::OnUpdateRelayB).checked, (step.state & 2) != 0);
    }
    EXPECT_TRUE(messages.Texts().isEmpty());
    // Digital output sends nothing and changes nothing.
    box->ClearTrace();
    doc.OnDigitalOutput();
    EXPECT_TRUE(box->HostBytes().empty());
    // Still 1 from the second step above.
    EXPECT_EQ(doc.m_relayB, 1);
}

TEST_F(DocumentTest, RelayThatCannotBeSentKeepsItsMark) {
    MessageRecorder messages;
    // It begins like a valid name, but the whole text must match: the extra characters make it no
    // port at all, not COM255.
    doc.m_portName = "COM255-does-not-exist";
    doc.OnRelayA();
    EXPECT_EQ(messages.Texts(), QStringList{"Can't open communication port"});
    EXPECT_EQ(messages.Details(),
              QStringList{"\"COM255-does-not-exist\" names no port (COM1 ... COM255, a /dev/ path or SIM)"});
    // The relay member is part of the check, not just the mark: if it had kept the toggle, the
    // next relay command would send a state the user never saw.
    EXPECT_EQ(doc.m_relayA, 0);
    EXPECT_FALSE(stateOf(doc, &CQELDoc::OnUpdateRelayA).checked);
}

TEST_F(DocumentTest, ClosingTheWindowDuringARunStopsAndWaits) {
    // Blocks published before the stop make the close ask about them: answered with OK, which
    // is Discard.
    MessageRecorder messages;
    {
        gui_test::ModalAnswer answer([](QDialog& d) {
            static_cast<CAveragingDlg&>(d).AveragesEdit()->setText("1000");
            return gui_test::PressOk(d);
        });
        doc.OnStartAveraging();
    }
    ASSERT_EQ(theRecord.running.load(), 1);
    frame.close();
    // Checked without any wait of the test's own: close itself must return only after the worker
    // has ended, since the window and the document are destroyed soon after.
    EXPECT_EQ(theRecord.running.load(), 0);
    EXPECT_TRUE(theRecord.status.load() & STATUS_STOPPED);
}
