// Pins down the Spectrum settings dialog, what Start and Start continuous put into the run, and the status
// bar of a continuous run, against the simulated box.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <cstring>
#include <vector>

#include "analysis/power_spectrum.h"
#include "gui_test_support.h"
#include "platform/app_settings.h"
#include "platform/cmd_ui.h"
#include "shell/main_frame.h"
#include "shell/qel_doc.h"
#include "shell/run_status.h"
#include "shell/spectrum_settings_dlg.h"

using gui_test::WaitFor;
using gui_test::WaitForRunEnd;

namespace {
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new gui_test::QtEnvironment<>);

bool enabled(CQELDoc& doc, void (CQELDoc::*update)(CCmdUI*)) {
    QAction action;
    CCmdUI ui(&action);
    (doc.*update)(&ui);
    return action.isEnabled();
}

class SpectrumSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(frame.OnCreate(), 0);
        frame.AttachDocument(&doc);
        doc.m_portName = "SIM";
        theRecord.averagesRequested = 1;
        app_settings::WriteProfileInt("Spectrum", "Window", 0);
        app_settings::WriteProfileInt("Spectrum", "Averaging", 0);
    }
    void TearDown() override {
        RequestStop();
        JoinRun();
    }
    int blocksDone() {
        CSingleLock lock(&spectrumLock, true);
        return theRecord.averagesDone;
    }

    CMainFrame frame;
    CQELDoc doc;
};

// Choose in the dialog, OK: stored, shown again next time, and the next Start runs with it.
TEST_F(SpectrumSettingsTest, ChoicesAreStoredAndReachTheRun) {
    {
        gui_test::ModalAnswer answer([](QDialog& d) {
            auto& dialog = static_cast<CSpectrumSettingsDlg&>(d);
            EXPECT_EQ(dialog.WindowBox()->currentText(), "Rectangular");
            EXPECT_EQ(dialog.AveragingBox()->currentText(), "Linear");
            EXPECT_EQ(dialog.WindowBox()->count(), 5);
            EXPECT_EQ(dialog.AveragingBox()->count(), 3);
            dialog.WindowBox()->setCurrentText("Flat top");
            dialog.AveragingBox()->setCurrentText("Peak hold");
            return gui_test::PressOk(d);
        });
        doc.OnSpectrumSettings();
    }
    {
        // Cancel keeps (and writes back) what was loaded.
        gui_test::ModalAnswer answer([](QDialog& d) {
            auto& dialog = static_cast<CSpectrumSettingsDlg&>(d);
            EXPECT_EQ(dialog.WindowBox()->currentText(), "Flat top");
            EXPECT_EQ(dialog.AveragingBox()->currentText(), "Peak hold");
            dialog.WindowBox()->setCurrentText("Hann");
            return IDCANCEL;
        });
        doc.OnSpectrumSettings();
    }
    EXPECT_EQ(app_settings::GetProfileInt("Spectrum", "Window", -1), 4);
    EXPECT_EQ(app_settings::GetProfileInt("Spectrum", "Averaging", -1), 2);

    doc.OnStart();
    EXPECT_EQ(theRecord.window, 4);
    EXPECT_EQ(theRecord.averaging, 2);
    EXPECT_EQ(theRecord.continuous, 0);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING);
}

// Nothing stored, or values that name nothing (an edited settings file): today's run,
// whose spectrum is PowerSpectrum of the published block to the bit.
TEST_F(SpectrumSettingsTest, DefaultOrUnusableSettingsGiveThePlainSpectrum) {
    for (int stored : {0, 9, -3}) {
        app_settings::WriteProfileInt("Spectrum", "Window", stored);
        app_settings::WriteProfileInt("Spectrum", "Averaging", stored);
        doc.OnStart();
        EXPECT_EQ(theRecord.window, 0);
        EXPECT_EQ(theRecord.averaging, 0);
        ASSERT_TRUE(WaitForRunEnd());
        ASSERT_EQ(theRecord.status.load(), STATUS_RUNNING);
        const int n = theRecord.samplesPerBlock;
        std::vector<double> expected(theRecord.timeSeries1, theRecord.timeSeries1 + n);
        PowerSpectrum(n, expected.data(), static_cast<double>(theRecord.rate) / n);
        for (int k = 1; k < n / 2; ++k)
            ASSERT_EQ(std::memcmp(&expected[2 * k + 1], &theRecord.spectrum1[k], 8), 0) << k;
    }
}

// Start continuous runs until Stop, counting blocks in the status bar without an end; Stop
// ends it as it ends an averaging run. The stored number of averages is the time constant.
TEST_F(SpectrumSettingsTest, StartContinuousCountsBlocksUntilStop) {
    app_settings::WriteProfileInt("Averaging", "Number of averages", 5);
    app_settings::WriteProfileInt("Spectrum", "Averaging", 1);
    doc.OnStartContinuous();
    EXPECT_EQ(theRecord.continuous, 1);
    EXPECT_EQ(theRecord.averaging, 1);
    EXPECT_EQ(theRecord.averagesRequested, 5);
    EXPECT_FALSE(enabled(doc, &CQELDoc::OnUpdateStartContinuous));
    EXPECT_FALSE(enabled(doc, &CQELDoc::OnUpdateStart));

    // More blocks than the time constant, and the pane still counting.
    ASSERT_TRUE(WaitFor([&] { return blocksDone() >= 8; }));
    ASSERT_TRUE(WaitFor([&] { return frame.GetMessageText().startsWith("Block "); }));
    EXPECT_FALSE(frame.GetMessageText().contains(" of ")) << frame.GetMessageText().toStdString();
    EXPECT_EQ(theRecord.running.load(), 1);

    doc.OnStop();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING | STATUS_STOPPED);
    EXPECT_GE(blocksDone(), 8);
    EXPECT_EQ(theRecord.averagesRequested, 1);
    EXPECT_EQ(frame.GetMessageText(), "Stopped");
    EXPECT_TRUE(enabled(doc, &CQELDoc::OnUpdateStartContinuous));

    // The next plain Start is a single block again.
    doc.OnStart();
    EXPECT_EQ(theRecord.continuous, 0);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(blocksDone(), 1);
    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING);
}

TEST(ContinuousProgressText, CountsWithoutAnEnd) {
    EXPECT_EQ(run_status::ProgressText(17, 0, 45), "Block 17, 45 %");
    // 16 blocks done, 512 of 1,024 samples into the 17th.
    EXPECT_EQ(run_status::ProgressText(16, 0, 512, 1024), "Block 17, 50 %");
}

}  // namespace
