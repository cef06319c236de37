// Pins down the log document and its window offscreen against the simulated box: a live log
// fills the trend row by row and ends on Stop logging, the file it wrote opens again as the
// same trend, Export and Copy write the rows, and the Start logging dialog keeps its choices in
// the settings store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>

#include "display/gui/trend_view.h"
#include "file_text.h"
#include "gui_test_support.h"
#include "platform/ui_hooks.h"
#include "shell/log_document.h"
#include "shell/log_window.h"
#include "shell/start_logging_dlg.h"

using gui_test::WaitFor;

namespace {
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new gui_test::QtEnvironment<>);

RunRequest SineAndSecondInput() {
    RunRequest request;
    request.samplesPerBlock = 1024;
    request.rate = 20000;
    request.channelCode = 1 | (1 << 8);  // inputs 1 and 5: the generator's sine on both
    request.portName = "SIM";
    return request;
}

TEST(LogWindow, ALiveLogFillsTheTrendAndItsFileOpensAsTheSameTrend) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/live.qel";
    auto* document = new CLogDocument;
    LogPlan plan;
    plan.measures = {LogMeasure::kRms, LogMeasure::kFrequency};
    QString reason;
    ASSERT_TRUE(document->StartLogging(SineAndSecondInput(), plan, path, reason)) << reason.toStdString();
    CLogWindow window(document);
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(WaitFor([&] { return document->Rows() >= 5; }));
    EXPECT_NE(window.windowTitle().indexOf("logging"), -1) << window.windowTitle().toStdString();
    document->StopLogging();
    ASSERT_TRUE(WaitFor([&] { return !document->Logging(); }));
    const long long rows = document->Rows();

    // The picture: both channels in both charts.
    QImage image(900, 560, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        window.View()->Paint(painter, image.rect());
    }
    if (const char* keep = std::getenv("QEL_LOG_WINDOW_PICTURE")) image.save(keep);
    int blue = 0, red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 80; x < image.width() - 12; ++x) {
            blue += image.pixelColor(x, y) == QColor(0, 0, 192);
            red += image.pixelColor(x, y) == QColor(192, 0, 0);
        }
    EXPECT_GT(blue, 500);
    EXPECT_GT(red, 500);

    // Copy: TSV with the header; Export: CSV with it, one line per row.
    window.OnCopy();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith("time (s)\tblock\tgap (s)\tchannel1/rms (V)\tchannel1/frequency (Hz)\tchannel2/rms (V)"))
        << copied.left(120).toStdString();
    const QString csvPath = dir.path() + "/rows.csv";
    ui_hooks::SetSaveFileHook([&](const QString&, const QString&) { return csvPath; });
    window.OnExport();
    ui_hooks::SetSaveFileHook({});
    const std::string csv = ReadFile(csvPath.toStdString());
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), rows + 1);

    auto* reopened = new CLogDocument;
    ASSERT_TRUE(reopened->OpenLog(path, reason)) << reason.toStdString();
    CLogWindow second(reopened);
    EXPECT_EQ(reopened->Rows(), rows);
    EXPECT_EQ(reopened->RowsText(true), csv) << "the file holds what the live log showed";
}

TEST(LogWindow, TheStartLoggingDialogKeepsItsChoices) {
    {
        CStartLoggingDlg dialog;
        dialog.m_everyMs = 2500;
        dialog.m_limit = 2;
        dialog.m_blocks = 77;
        dialog.m_measures = 0b101;  // mean and min
        dialog.m_keep = 10;
        dialog.m_file = "/somewhere/night.qel";
    }
    CStartLoggingDlg again;
    EXPECT_EQ(again.m_everyMs, 2500);
    EXPECT_EQ(again.m_limit, 2);
    EXPECT_EQ(again.m_blocks, 77);
    EXPECT_EQ(again.m_keep, 10);
    EXPECT_EQ(again.m_file, "/somewhere/night.qel");
    const LogPlan plan = again.Plan();
    EXPECT_EQ(plan.every, 2.5);
    EXPECT_EQ(plan.limit, LogLimit::kBlocks);
    EXPECT_EQ(plan.measures, (std::vector<LogMeasure>{LogMeasure::kMean, LogMeasure::kMin}));
}

}  // namespace
