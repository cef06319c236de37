// The main frame and its acquisition bar: defaults, the normalising reads, the status panes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QStatusBar>
#include <QToolBar>

#include "gui_test_support.h"
#include "shell/acquisition_bar.h"
#include "shell/acquisition_values.h"
#include "shell/lock_indicators.h"
#include "shell/main_frame.h"

namespace {
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new gui_test::QtEnvironment<>);

struct RateCase {
    const char* text;
    int rate;
    const char* shown;
};

// The rate field is read like atoi and clamped to 1000 .. 400000.
const RateCase kRateCases[] = {
    {"20000", 20000, "20000"},
    {"500", 1000, "1000"},          // below the range: the minimum
    {"1000000", 400000, "400000"},  // one million: the maximum
    {"no digits", 1000, "1000"},    // atoi gives 0, clamped up
    {"", 1000, "1000"},
    {"25000.7x", 25000, "25000"},  // the conversion stops at '.'
    {"  +12345", 12345, "12345"},  // leading blanks and a sign, as atoi takes them
    {"-5", 1000, "1000"},
    {"1000", 1000, "1000"},  // both ends are inside the range
    {"400000", 400000, "400000"},
    {"9999999999999999999999999999999999999999", 400000, "400000"},  // 40 digits saturate
    {"-9999999999999999999999999999999999999999", 1000, "1000"},
    {"4294967296020000", 400000, "400000"},  // 2^32 * 10^6 + 20000: no wrap to 20000
};

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(frame.OnCreate(), 0); }
    CAcquisitionBar* bar() { return frame.GetAcquisitionBar(); }
    CMainFrame frame;
};
}  // namespace

TEST(AcquisitionValues, RateTexts) {
    for (const RateCase& c : kRateCases)
        EXPECT_EQ(acquisition::RateFromText(QString::fromLatin1(c.text)), c.rate) << c.text;
}

TEST(AcquisitionValues, SamplesAndChannelCodes) {
    // Item i is 2^(i + 6); no selection (-1) and anything beyond the list take the nearest end.
    EXPECT_EQ(acquisition::SamplesFromIndex(-1).samples, 64);
    EXPECT_EQ(acquisition::SamplesFromIndex(-1).index, 0);
    EXPECT_EQ(acquisition::SamplesFromIndex(4).samples, 1024);
    EXPECT_EQ(acquisition::SamplesFromIndex(14).samples, 1048576);
    EXPECT_EQ(acquisition::SamplesFromIndex(15).samples, 1048576);
    EXPECT_EQ(acquisition::SamplesFromIndex(15).index, 14);
    // "3" and "7": 3 + 256 * 3.
    EXPECT_EQ(acquisition::ChannelCode(3, 3), 771);
    EXPECT_EQ(acquisition::ChannelCode(0, 0), 0);
    EXPECT_EQ(acquisition::ChannelCode(-1, 2), 512);  // no selection counts as off
}

TEST_F(MainFrameTest, StartsWithTheDefaults) {
    EXPECT_EQ(bar()->SamplesList()->count(), 15);
    EXPECT_EQ(bar()->SamplesList()->itemText(0), "64");
    EXPECT_EQ(bar()->SamplesList()->itemText(14), "1048576");
    EXPECT_EQ(bar()->SamplesList()->currentText(), "1024");
    EXPECT_EQ(bar()->GetRateText(), "20000");
    EXPECT_EQ(bar()->FirstGroup()->checkedButton()->text(), "1");
    EXPECT_EQ(bar()->SecondGroup()->checkedButton()->text(), "X");
    EXPECT_FALSE(bar()->SamplesList()->isEditable());

    EXPECT_EQ(frame.GetSamplesPerBlock(), 1024);
    EXPECT_EQ(frame.GetRate(), 20000);
    EXPECT_EQ(frame.GetChannelCode(), 1);

    // The acquisition bar sits in the top area, in the row under the toolbar.
    EXPECT_EQ(frame.toolBarArea(bar()), Qt::TopToolBarArea);
    EXPECT_EQ(frame.toolBarArea(frame.GetToolBar()), Qt::TopToolBarArea);
    EXPECT_TRUE(frame.toolBarBreak(bar()));
    EXPECT_EQ(bar()->allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_NE(qobject_cast<QMdiArea*>(frame.centralWidget()), nullptr);
}

TEST_F(MainFrameTest, RateIsClampedAndShownAsUsed) {
    for (const RateCase& c : kRateCases) {
        bar()->SetRateText(QString::fromLatin1(c.text));
        EXPECT_EQ(frame.GetRate(), c.rate) << c.text;
        EXPECT_EQ(bar()->GetRateText(), c.shown) << c.text;
    }
}

TEST_F(MainFrameTest, SamplesListSelections) {
    bar()->SetCurSel(14);
    EXPECT_EQ(frame.GetSamplesPerBlock(), 1048576);
    bar()->SetCurSel(0);
    EXPECT_EQ(frame.GetSamplesPerBlock(), 64);
    // Nothing selected reads as 64 and selects the first item.
    bar()->SetCurSel(-1);
    EXPECT_EQ(frame.GetSamplesPerBlock(), 64);
    EXPECT_EQ(bar()->GetCurSel(), 0);
}

TEST_F(MainFrameTest, ChannelGroups) {
    bar()->CheckRadioButton(1005, 1009, 1008);  // "3"
    bar()->CheckRadioButton(1010, 1014, 1013);  // "7"
    EXPECT_EQ(frame.GetChannelCode(), 771);
    bar()->CheckRadioButton(1005, 1009, 1005);  // "X"
    bar()->CheckRadioButton(1010, 1014, 1014);  // "8"
    EXPECT_EQ(frame.GetChannelCode(), 4 * 256);
    // Buttons are exclusive within a group and independent across the groups.
    bar()->FirstGroup()->button(1007)->click();
    EXPECT_EQ(bar()->GetCheckedRadioButton(1005, 1009), 1007);
    EXPECT_EQ(bar()->GetCheckedRadioButton(1010, 1014), 1014);
    // No button selected in either group: off, code 0.
    bar()->CheckRadioButton(1005, 1009, 0);
    bar()->CheckRadioButton(1010, 1014, 0);
    EXPECT_EQ(bar()->GetCheckedRadioButton(1005, 1009), 0);
    EXPECT_EQ(frame.GetChannelCode(), 0);
}

TEST_F(MainFrameTest, StatusBarPanes) {
    const QList<QLabel*> labels = frame.GetStatusBar()->findChildren<QLabel*>();
    // The message pane, the failure detail beside it, and three lock indicators.
    ASSERT_EQ(labels.size(), 5);
    EXPECT_EQ(frame.GetMessageText(), "Ready");
    frame.SetMessageText("Block 3 of 10, 45 %");
    EXPECT_EQ(frame.GetMessageText(), "Block 3 of 10, 45 %");

    // The detail pane is hidden until there is a failure to explain, and hidden again after.
    auto* detail = frame.GetStatusBar()->findChild<QLabel*>("detailPane");
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isHidden());
    frame.SetFailureDetail("no echo for byte 0x63 (2 of 9) of the 'c' command within 3 s");
    EXPECT_FALSE(detail->isHidden());
    EXPECT_EQ(frame.GetFailureDetail(), "no echo for byte 0x63 (2 of 9) of the 'c' command within 3 s");
    frame.SetFailureDetail({});
    EXPECT_TRUE(detail->isHidden());

    LockIndicators* locks = frame.GetLockIndicators();
    locks->SetStates(true, false, true);
    QStringList shown;
    for (QLabel* label : labels) shown << label->text();
    EXPECT_TRUE(shown.contains("CAP"));
    EXPECT_FALSE(shown.contains("NUM"));
    EXPECT_TRUE(shown.contains("SCRL"));

    // The lock keys switch their pane.
    locks->SetStates(false, false, false);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_ScrollLock, Qt::NoModifier);
    QCoreApplication::sendEvent(frame.GetMdiArea(), &press);
    EXPECT_TRUE(locks->Scroll());
}
