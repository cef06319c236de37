// The port and averaging dialogs: captions, controls, validation messages and the settings store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include "control/gui/averaging_dlg.h"
#include "control/gui/properties_dlg.h"
#include "gui_test_support.h"
#include "platform/app_settings.h"

using gui_test::MessageRecorder;

namespace {
// The initializer at namespace scope registers the environment before main runs, early enough for
// gtest to set it up ahead of the first test. gtest owns the object and deletes it, so nothing
// here may.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new gui_test::QtEnvironment<>);

// Each call builds a fresh QSettings on the same organization and application. Instances in one
// process share pending changes, so a value set through one temporary is visible to the next call
// without a sync.
QSettings store() {
    return QSettings(QString::fromLatin1(app_settings::kOrganization),
                     QString::fromLatin1(app_settings::kApplication));
}

class AveragingDialogTest : public ::testing::Test {
protected:
    // Removing the group key removes the keys under it, so each test starts with no stored number.
    // It has to happen before a dialog is built, because the constructor already reads the store.
    void SetUp() override { store().remove("Averaging"); }
    // Opens a dialog, types `text` and presses OK as a person would; returns the dialog's verdict.
    static int typeAndConfirm(const QString& text, int* shownFirst = nullptr) {
        CAveragingDlg dialog;
        // Keeps IDCANCEL if the answer below never runs, so a dialog that failed to open cannot
        // pass for an accepted one.
        int result = IDCANCEL;
        // Must exist before DoModal, which does not return until the dialog has ended. The lambda
        // works on the local dialog by reference and records what PressOk returned.
        gui_test::ModalAnswer answer([&](QDialog& d) {
            // Read before setText, or the caller would get back its own text instead of what the
            // dialog showed on opening.
            if (shownFirst) *shownFirst = dialog.AveragesEdit()->text().toInt();
            dialog.AveragesEdit()->setText(text);
            return result = gui_test::PressOk(d);
        });
        DoModal(dialog);
        return result;
    }
};
}  // namespace

TEST_F(AveragingDialogTest, LooksAsSpecified) {
    CAveragingDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Averaging setup");
    const QList<QGroupBox*> groups = dialog.findChildren<QGroupBox*>();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0]->title(), "Number of averages");
    EXPECT_EQ(dialog.AveragesEdit()->parentWidget(), groups[0]);
    QStringList buttons;
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) buttons << b->text();
    EXPECT_EQ(buttons, (QStringList{"OK", "Cancel"}));
}

TEST_F(AveragingDialogTest, RemembersTheAcceptedNumber) {
    int shown = 0;
    EXPECT_EQ(typeAndConfirm("16", &shown), IDOK);
    EXPECT_EQ(shown, 1);  // nothing stored yet
    // Reads the store itself, which pins the key name as well as the value.
    EXPECT_EQ(store().value("Averaging/Number of averages").toInt(), 16);
    EXPECT_EQ(typeAndConfirm("16", &shown), IDOK);
    EXPECT_EQ(shown, 16);
    EXPECT_EQ(typeAndConfirm("1000", &shown), IDOK);  // the upper end is accepted
    // A new dialog that is never opened is enough here: its constructor loads the stored number.
    EXPECT_EQ(CAveragingDlg().m_averages, 1000);
}

TEST_F(AveragingDialogTest, RefusesWhatIsNotAnIntegerInRange) {
    // Range and notation are refused separately: 1e3 equals 1000, which is in range, yet it is
    // refused for how it is written.
    struct Case {
        const char* text;
        const char* message;
    } const cases[] = {
        // The field named, what is wrong with the text, then the framework's request.
        {"0", "Number of averages: 0 is below 1.\nPlease enter an integer between 1 and 1000."},
        {"1001", "Number of averages: 1001 is above 1000.\nPlease enter an integer between 1 and 1000."},
        {"-3", "Number of averages: -3 is below 1.\nPlease enter an integer between 1 and 1000."},
        {"abc", "Number of averages: \"abc\" is not a number.\nPlease enter an integer."},
        {"", "Number of averages is empty.\nPlease enter an integer."},
        {"12.5", "Number of averages: 12.5 is not a whole number.\nPlease enter an integer."},
        {"1e3", "Number of averages: 1e3 is not a whole number.\nPlease enter an integer."},
        // Too many digits for an int is a number far above the range, not "not an integer".
        {"99999999999", "Number of averages: 99999999999 is above 1000.\nPlease enter an integer between 1 and 1000."},
    };
    // A new recorder for each text keeps earlier messages out of the list, and comparing whole
    // lists also fails on a second message for one refusal.
    for (const Case& c : cases) {
        MessageRecorder messages;
        EXPECT_EQ(typeAndConfirm(c.text), IDCANCEL) << c.text;
        EXPECT_EQ(messages.Texts(), QStringList{c.message}) << c.text;
    }
    // Blanks around a number are fine.
    EXPECT_EQ(typeAndConfirm(" 25 "), IDOK);
}

TEST_F(AveragingDialogTest, MarksTextOutOfRangeInRedWhileTyping) {
    CAveragingDlg dialog;
    dialog.OnInitDialog();
    QLineEdit* edit = dialog.AveragesEdit();
    EXPECT_EQ(edit->toolTip(), QStringLiteral("Range 1 \u2026 1000"));
    // Taken from an untouched line edit, so the expected colour follows the palette in use rather
    // than a fixed value.
    const QColor normal = QLineEdit().palette().color(QPalette::Text);
    const struct {
        const char* text;
        bool red;
    } cases[] = {{"16", false}, {"0", true},     {"1001", true},  {"abc", true},
                 {"", true},    {"12.5", true},  {"1000", false}, {" 25 ", false}};
    // One edit goes through all the texts in order, so the marking must also be taken back: "1000"
    // comes right after the red "12.5".
    for (const auto& c : cases) {
        edit->setText(c.text);
        EXPECT_EQ(edit->palette().color(QPalette::Text), c.red ? QColor(Qt::red) : normal) << c.text;
    }
}

TEST_F(AveragingDialogTest, CancelAfterARefusedNumberKeepsTheStoredOne) {
    // An assertion, since the checks below mean nothing unless 7 was stored first.
    ASSERT_EQ(typeAndConfirm("7"), IDOK);
    {
        MessageRecorder messages;
        CAveragingDlg dialog;
        gui_test::ModalAnswer answer([&](QDialog& d) {
            dialog.AveragesEdit()->setText("5000");
            // A refused OK leaves the dialog open, so the reject that follows is what ends it.
            EXPECT_NE(gui_test::PressOk(d), IDOK);
            d.reject();
            return IDCANCEL;
        });
        EXPECT_EQ(DoModal(dialog), IDCANCEL);
        EXPECT_EQ(dialog.m_averages, 7);
    }
    EXPECT_EQ(store().value("Averaging/Number of averages").toInt(), 7);
}

TEST_F(AveragingDialogTest, StoredNumberOutOfRangeMustBeCorrected) {
    // Written straight to the store, because the dialog itself would not accept 5000.
    store().setValue("Averaging/Number of averages", 5000);
    MessageRecorder messages;
    CAveragingDlg dialog;
    EXPECT_EQ(dialog.m_averages, 5000);
    // Two OKs in one session: the first is refused with 5000 showing, the second accepted with
    // 500. The single message expected afterwards belongs to the first.
    gui_test::ModalAnswer answer([&](QDialog& d) {
        EXPECT_EQ(dialog.AveragesEdit()->text(), "5000");  // shown unchanged
        EXPECT_NE(gui_test::PressOk(d), IDOK);
        dialog.AveragesEdit()->setText("500");
        return gui_test::PressOk(d);
    });
    EXPECT_EQ(DoModal(dialog), IDOK);
    EXPECT_EQ(messages.Texts(),
              QStringList{"Number of averages: 5000 is above 1000.\nPlease enter an integer between 1 and 1000."});
    EXPECT_EQ(dialog.m_averages, 500);
}

// A dialog opens wide enough for the window manager to show its whole title beside the icon
// and the window buttons, in the application's bold font.
TEST(DialogTitles, FitTheirDialogs) {
    CAveragingDlg averaging;
    CPropertiesDlg properties;
    // The list type is spelled out because pointers to two different dialog classes give no common
    // type to deduce.
    for (CDialog* dialog : std::initializer_list<CDialog*>{&averaging, &properties}) {
        dialog->OnInitDialog();
        dialog->adjustSize();
        QFont font = QApplication::font("QMdiSubWindowTitle");
        font.setBold(true);
        const QFontMetrics metrics(font);
        // The allowance for icon and buttons grows with the font: a title 90 pixels wide at a font
        // height of 16 needs 90 + 4 * 16 = 154 pixels.
        EXPECT_GE(dialog->width(), metrics.horizontalAdvance(dialog->windowTitle()) + 4 * metrics.height())
            << dialog->windowTitle().toStdString();
    }
}

TEST(PropertiesDialog, LooksAsSpecified) {
    CPropertiesDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Properties");
    EXPECT_EQ(dialog.m_portName, "COM1");
    EXPECT_TRUE(dialog.PortCombo()->isEditable());
    QStringList items;
    for (int i = 0; i < dialog.PortCombo()->count(); ++i) items << dialog.PortCombo()->itemText(i);
    // Checks only that these names are present, so further entries do not fail the test.
    for (const char* name : {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "SIM"})
        EXPECT_TRUE(items.contains(name)) << name;
    // The order is that of plain strings, not of port numbers: COM10 would come before COM2.
    QStringList sorted = items;
    sorted.sort();
    EXPECT_EQ(items, sorted);
    // removeDuplicates returns how many entries it took out, so 0 means that each name is listed
    // once.
    EXPECT_EQ(items.removeDuplicates(), 0);
}

TEST(PropertiesDialog, TakesAnyTypedName) {
    CPropertiesDlg dialog;
    gui_test::ModalAnswer answer([&](QDialog& d) {
        EXPECT_EQ(dialog.PortCombo()->currentText(), "COM1");
        // Works for an unlisted name only because the combo is editable; otherwise setCurrentText
        // would leave the selection alone.
        dialog.PortCombo()->setCurrentText("COM12");  // not in the list
        return gui_test::PressOk(d);
    });
    EXPECT_EQ(DoModal(dialog), IDOK);
    EXPECT_EQ(dialog.m_portName, "COM12");
}

TEST(PropertiesDialog, CancelKeepsTheName) {
    CPropertiesDlg dialog;
    // Set before DoModal, since the combo takes its text from this member when the dialog opens.
    dialog.m_portName = "COM3";
    gui_test::ModalAnswer answer([&](QDialog& d) {
        EXPECT_EQ(dialog.PortCombo()->currentText(), "COM3");
        dialog.PortCombo()->setCurrentText("COM5");
        d.reject();
        return IDCANCEL;
    });
    EXPECT_EQ(DoModal(dialog), IDCANCEL);
    EXPECT_EQ(dialog.m_portName, "COM3");
}
