// The analog-output dialog and command on the simulated box: the dialog's texts, the bytes on the wire,
// validation, the settings store on every way out, port failures; and relays whose command fails keeping
// their mark.
#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <cstdint>
#include <cstring>
#include <vector>

#include "control/gui/analog_out_dlg.h"
#include "control/output_commands.h"
#include "gui_test_support.h"
#include "platform/app_settings.h"
#include "platform/cmd_ui.h"
#include "shell/qel_doc.h"

using gui_test::MessageRecorder;
using Bytes = std::vector<std::uint8_t>;

namespace {
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new gui_test::QtEnvironment<>);

QSettings store() {
    return QSettings(QString::fromLatin1(app_settings::kOrganization),
                     QString::fromLatin1(app_settings::kApplication));
}

QByteArray DoubleBytes(double value) {
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// The stored value as a double; NaN unless it is exactly 8 bytes.
double Stored(const char* name) {
    const QByteArray bytes = store().value(QStringLiteral("Analog out/") + name).toByteArray();
    double value = std::nan("");
    if (bytes.size() == 8) std::memcpy(&value, bytes.constData(), 8);
    return value;
}

// The five edits in control order 1001, 1002, 1003, 1004, 1007.
std::vector<QLineEdit*> Edits(CAnalogOutDlg& dialog) {
    return {dialog.Dac1Edit(), dialog.Dac2Edit(), dialog.AmplitudeEdit(), dialog.Dac4Edit(),
            dialog.FrequencyEdit()};
}

QStringList Texts(CAnalogOutDlg& dialog) {
    QStringList texts;
    for (QLineEdit* edit : Edits(dialog)) texts << edit->text();
    return texts;
}

class AnalogOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        store().remove("Analog out");
        doc.m_portName = "SIM";
        // The first use of "SIM" starts the box.
        ASSERT_EQ(SendToBox("SIM", {}), OutputResult::Ok);
        box = sim::InstalledBox();
        ASSERT_NE(box, nullptr);
        box->SetFault({});
        box->ClearTrace();
    }
    void TearDown() override {
        if (box) box->SetFault({});
    }

    // Runs Control > Analog output; the dialog is answered by typing `texts` (empty: leave the
    // edits as shown) and pressing OK, or Cancel. Returns what the dialog showed first.
    QStringList RunCommand(const QStringList& texts, bool ok = true) {
        QStringList shown;
        gui_test::ModalAnswer answer([&](QDialog& d) {
            auto& dialog = dynamic_cast<CAnalogOutDlg&>(d);
            shown = Texts(dialog);
            for (int i = 0; i < texts.size(); ++i) Edits(dialog)[i]->setText(texts[i]);
            if (!ok) return IDCANCEL;
            return gui_test::PressOk(d);
        });
        doc.OnAnalogOutput();
        return shown;
    }

    CQELDoc doc;
    sim::SimulatedBox* box = nullptr;
};
}  // namespace

TEST_F(AnalogOutTest, DialogLooksAsSpecified) {
    CAnalogOutDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Set analog outputs");
    QStringList groups;
    for (QGroupBox* g : dialog.findChildren<QGroupBox*>()) groups << g->title();
    EXPECT_EQ(groups, (QStringList{"Channel 1", "Channel 2", "Sine wave out (Channel 3)"}));
    const QList<QGroupBox*> boxes = dialog.findChildren<QGroupBox*>();
    // Each edit sits in its group.
    EXPECT_EQ(dialog.Dac1Edit()->parentWidget(), boxes[0]);
    EXPECT_EQ(dialog.Dac2Edit()->parentWidget(), boxes[1]);
    for (QLineEdit* edit : {dialog.AmplitudeEdit(), dialog.Dac4Edit(), dialog.FrequencyEdit()})
        EXPECT_EQ(edit->parentWidget(), boxes[2]);
    QStringList labels;
    for (QLabel* l : dialog.findChildren<QLabel*>()) labels << l->text();
    EXPECT_EQ(labels, (QStringList{"V", "V", "Amplitude", "V", "DAC4", "V", "Offset is Amplitude/2+DAC4",
                                   "Frequency", "Hz"}));
    QStringList buttons;
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) buttons << b->text();
    EXPECT_EQ(buttons, (QStringList{"OK", "Cancel"}));
}

TEST_F(AnalogOutTest, DefaultsGoOnTheWireAndIntoTheStore) {
    MessageRecorder messages;
    EXPECT_EQ(RunCommand({}), (QStringList{"0", "0", "1", "0", "1000"}));
    // DAC1 0, DAC2 0, DAC4 0, amplitude 1 V = trunc(1 / 1.16 / 10 * 32768) = 2824 = 0x0B08,
    // 1000 Hz = trunc(2^32 * 1000 / 120e6) = 35791 = 0x8BCF, target 0.
    EXPECT_EQ(box->HostBytes(),
              (Bytes{0x24, 0x44, 0x00, 0x00, 0x00, 0x24, 0x44, 0x01, 0x00, 0x00, 0x24, 0x44, 0x03, 0x00,
                     0x00, 0x24, 0x44, 0x02, 0x0B, 0x08, 0x24, 0x46, 0x00, 0x00, 0x8B, 0xCF, 0x00}));
    // Every byte was echoed.
    EXPECT_EQ(box->Trace().size(), 2 * box->HostBytes().size());
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_EQ(Stored("DAC1"), 0.0);
    EXPECT_EQ(Stored("DAC2"), 0.0);
    EXPECT_EQ(Stored("DAC4"), 0.0);
    EXPECT_EQ(Stored("DDS Amplitude"), 1.0);
    EXPECT_EQ(Stored("DDS Frequency"), 1000.0);
}

TEST_F(AnalogOutTest, TypedValuesGoOnTheWireAndAreShownNextTime) {
    struct Case {
        QStringList texts;  // DAC1, DAC2, amplitude, DAC4, frequency
        Bytes wire;
    } const cases[] = {
        // 10 V is 32768, clamped to 0x7FFF; -10 V is 0x8000; amplitude 0 is 0; DAC4 -1 V is
        // trunc(-1 / 1.16 / 10 * 32768) = -2824 = 0xF4F8; 2 MHz is 71,582,788 = 0x04444444.
        {{"10", "-10", "0", "-1", "2000000"},
         {0x24, 0x44, 0x00, 0x7F, 0xFF, 0x24, 0x44, 0x01, 0x80, 0x00, 0x24, 0x44, 0x03, 0xF4,
          0xF8, 0x24, 0x44, 0x02, 0x00, 0x00, 0x24, 0x46, 0x04, 0x44, 0x44, 0x44, 0x00}},
        // Amplitude 10 V is trunc(10 / 1.16 / 10 * 32768) = 28248 = 0x6E58; DAC4 5 V is 14124 =
        // 0x372C; 1 Hz is 35 = 0x23.
        {{"-10", "10", "10", "5", "1"},
         {0x24, 0x44, 0x00, 0x80, 0x00, 0x24, 0x44, 0x01, 0x7F, 0xFF, 0x24, 0x44, 0x03, 0x37,
          0x2C, 0x24, 0x44, 0x02, 0x6E, 0x58, 0x24, 0x46, 0x00, 0x00, 0x00, 0x23, 0x00}},
        // Blanks around a number are fine; 2.5 V is 8192 = 0x2000, -0.001 V is -3 = 0xFFFD,
        // amplitude 0.5 V is 1412 = 0x0584, 440.5 Hz is 15766 = 0x3D96.
        {{" 2.5 ", "-0.001", "0.5", "0", "440.5"},
         {0x24, 0x44, 0x00, 0x20, 0x00, 0x24, 0x44, 0x01, 0xFF, 0xFD, 0x24, 0x44, 0x03, 0x00,
          0x00, 0x24, 0x44, 0x02, 0x05, 0x84, 0x24, 0x46, 0x00, 0x00, 0x3D, 0x96, 0x00}},
    };
    MessageRecorder messages;
    QStringList previous{"0", "0", "1", "0", "1000"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.join(' ').toStdString());
        box->ClearTrace();
        EXPECT_EQ(RunCommand(c.texts), previous);
        EXPECT_EQ(box->HostBytes(), c.wire);
        previous.clear();
        for (const QString& t : c.texts) previous << QString::number(t.trimmed().toDouble(), 'g', 15);
    }
    // The last values, back from the store.
    EXPECT_EQ(RunCommand({}, false), previous);
    EXPECT_TRUE(messages.Texts().isEmpty());
}

TEST_F(AnalogOutTest, StoredValuesShorterThanEightBytesAreIgnored) {
    store().setValue("Analog out/DAC1", DoubleBytes(2.5));
    const float four = 5.0f;
    store().setValue("Analog out/DAC2", QByteArray(reinterpret_cast<const char*>(&four), 4));
    // Longer values give their first 8 bytes.
    store().setValue("Analog out/DDS Frequency", DoubleBytes(440.0) + QByteArray("tail"));
    {
        CAnalogOutDlg dialog;
        EXPECT_EQ(dialog.m_dac1, 2.5);
        EXPECT_EQ(dialog.m_dac2, 0.0);
        EXPECT_EQ(dialog.m_ddsAmplitude, 1.0);
        EXPECT_EQ(dialog.m_dac4, 0.0);
        EXPECT_EQ(dialog.m_ddsFrequency, 440.0);
        dialog.OnInitDialog();
        EXPECT_EQ(Texts(dialog), (QStringList{"2.5", "0", "1", "0", "440"}));
    }
    // Written back as 8 bytes each.
    EXPECT_EQ(store().value("Analog out/DAC2").toByteArray().size(), 8);
    EXPECT_EQ(Stored("DAC2"), 0.0);
    EXPECT_EQ(Stored("DDS Frequency"), 440.0);
}

TEST_F(AnalogOutTest, CancelSendsNothingAndRewritesTheLoadedValues) {
    store().setValue("Analog out/DAC1", DoubleBytes(3.0));
    MessageRecorder messages;
    EXPECT_EQ(RunCommand({"9", "9", "9", "9", "9"}, false), (QStringList{"3", "0", "1", "0", "1000"}));
    EXPECT_TRUE(box->Trace().empty());
    // All five are written, as they were loaded, the missing ones with their defaults.
    EXPECT_EQ(Stored("DAC1"), 3.0);
    EXPECT_EQ(Stored("DAC2"), 0.0);
    EXPECT_EQ(Stored("DAC4"), 0.0);
    EXPECT_EQ(Stored("DDS Amplitude"), 1.0);
    EXPECT_EQ(Stored("DDS Frequency"), 1000.0);
    EXPECT_TRUE(messages.Texts().isEmpty());
}

TEST_F(AnalogOutTest, ValuesThatAreNotNumbersInRangeKeepTheDialogOpen) {
    struct Case {
        int field;  // index in control order
        const char* text;
        const char* message;
    } const cases[] = {
        {0, "10.5", "Please enter a number between -10 and 10."},
        {1, "-11", "Please enter a number between -10 and 10."},
        {2, "-0.1", "Please enter a number between 0 and 10."},
        {2, "10.01", "Please enter a number between 0 and 10."},
        {3, "12", "Please enter a number between -10 and 10."},
        {4, "2000001", "Please enter a number between 0 and 2000000."},
        {4, "-1", "Please enter a number between 0 and 2000000."},
        {0, "abc", "Please enter a number."},
        {1, "", "Please enter a number."},
        {3, "1,5", "Please enter a number."},
        {4, "nan", "Please enter a number."},
        {2, "inf", "Please enter a number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        store().remove("Analog out");
        box->ClearTrace();
        MessageRecorder messages;
        bool refused = false;
        gui_test::ModalAnswer answer([&](QDialog& d) {
            auto& dialog = dynamic_cast<CAnalogOutDlg&>(d);
            dialog.Dac1Edit()->setText("7");  // a valid change in another field
            Edits(dialog)[c.field]->setText(c.text);
            refused = gui_test::PressOk(d) != IDOK;
            EXPECT_EQ(dialog.m_dac1, 0.0);  // nothing taken from a refused set
            return IDCANCEL;
        });
        doc.OnAnalogOutput();
        EXPECT_TRUE(refused);
        EXPECT_EQ(messages.Texts(), QStringList{c.message});
        EXPECT_TRUE(box->Trace().empty());
        EXPECT_EQ(Stored("DAC1"), 0.0);  // Cancel after the refusal keeps what was loaded
    }
    // The range ends themselves are accepted.
    box->ClearTrace();
    MessageRecorder messages;
    RunCommand({"-10", "10", "10", "-10", "2000000"});
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_EQ(box->HostBytes().size(), 27u);
}

TEST_F(AnalogOutTest, PortFailuresAreReportedAndTheConfirmedValuesStillStored) {
    struct Case {
        const char* port;
        const char* fault;  // nullptr: none
        const char* message;
        std::size_t bytesSent;
        const char* detail;  // behind the message box's "Show Details..."
    } const cases[] = {
        {"COM255-does-not-exist", nullptr, "Can't open communication port", 0,
         "\"COM255-does-not-exist\" names no port (COM1 ... COM255, a /dev/ path or SIM)"},
        // The line drops on the 8th byte: DAC1's command and 3 bytes of DAC2's went out; the
        // 8th is DAC2's channel number 0x01, the third of the five bytes of 'D'.
        {"SIM", "hangup-after=7", "Communication with the box failed", 8,
         "the device went away (EIO) waiting for the echo of byte 0x01 (3 of 5) of the 'D' command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        store().remove("Analog out");
        box->ClearTrace();
        if (c.fault) {
            sim::FaultSpec fault;
            ASSERT_TRUE(sim::ParseFault(c.fault, fault));
            box->SetFault(fault);
        }
        doc.m_portName = c.port;
        MessageRecorder messages;
        RunCommand({"1", "2", "3", "4", "5"});
        EXPECT_EQ(messages.Texts(), QStringList{c.message});
        EXPECT_EQ(messages.Details(), QStringList{c.detail});
        EXPECT_EQ(box->HostBytes().size(), c.bytesSent);
        EXPECT_EQ(Stored("DAC1"), 1.0);
        EXPECT_EQ(Stored("DDS Frequency"), 5.0);
        box->SetFault({});
    }
    // The port is usable again afterwards (the box serves on a new terminal after hanging up).
    box->ClearTrace();
    doc.m_portName = "SIM";
    MessageRecorder messages;
    RunCommand({});
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_EQ(box->HostBytes().size(), 27u);
}

// The box may well have switched when the line failed in the middle of the command, so the
// mark keeps the new state beside the failure message (a port that cannot be opened puts it
// back: DocumentTest.RelayThatCannotBeSentKeepsItsMark).
TEST_F(AnalogOutTest, RelayCommandThatFailsPartWayKeepsTheToggledMark) {
    auto checked = [this](void (CQELDoc::*update)(CCmdUI*)) {
        QAction action;
        CCmdUI ui(&action);
        (doc.*update)(&ui);
        return action.isChecked();
    };
    MessageRecorder messages;
    doc.OnRelayA();  // 24 56 01
    ASSERT_EQ(doc.m_relayA, 1);
    box->ClearTrace();
    sim::FaultSpec fault;
    ASSERT_TRUE(sim::ParseFault("hangup-after=1", fault));
    box->SetFault(fault);
    doc.OnRelayB();  // 24 56 03 is cut off after '$' 'V'
    EXPECT_EQ(messages.Texts(), QStringList{"Communication with the box failed"});
    // The 'V' went out and the line dropped before its echo.
    EXPECT_EQ(
        messages.Details(),
        QStringList{
            "the device went away (EIO) waiting for the echo of byte 0x56 (2 of 3) of the 'V' command"});
    EXPECT_EQ(box->HostBytes(), (Bytes{0x24, 0x56}));
    EXPECT_EQ(doc.m_relayB, 1);
    EXPECT_TRUE(checked(&CQELDoc::OnUpdateRelayB));
    EXPECT_TRUE(checked(&CQELDoc::OnUpdateRelayA));
    // Once the box answers again, Relay B toggles from the state it shows: off, with relay A
    // still on (24 56 01).
    box->SetFault({});
    box->ClearTrace();
    messages.Clear();
    doc.OnRelayB();
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_EQ(box->HostBytes(), (Bytes{0x24, 0x56, 0x01}));
    EXPECT_FALSE(checked(&CQELDoc::OnUpdateRelayB));
    EXPECT_TRUE(checked(&CQELDoc::OnUpdateRelayA));
}
