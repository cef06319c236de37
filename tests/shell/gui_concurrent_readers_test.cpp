// The worker publishing while the views paint and Export and Copy read: a fast averaging run of
// 200 blocks with every reader of the record busy all the time. Built with the thread sanitizer
// it shows that every access goes through the record's locks or its atomic words.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "display/gui/qel_view.h"
#include "gui_test_support.h"
#include "shell/acquisition_bar.h"
#include "shell/main_frame.h"
#include "shell/qel_doc.h"

using gui_test::MessageRecorder;
using gui_test::WaitFor;

namespace {
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new gui_test::QtEnvironment<>);

constexpr int kBlocks = 200;
constexpr int kSamples = 256;
constexpr int k256SamplesItem = 2;  // item i is 2^(i + 6)

int LineCount(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    return lines;
}

TEST(ConcurrentReaders, PaintExportAndCopyThroughoutAnAveragingRun) {
    CMainFrame frame;
    ASSERT_EQ(frame.OnCreate(), 0);
    CQELDoc doc;
    frame.AttachDocument(&doc);
    doc.m_portName = "SIM";
    CAcquisitionBar* bar = frame.GetAcquisitionBar();
    bar->SetCurSel(k256SamplesItem);
    bar->CheckRadioButton(CAcquisitionBar::kFirstGroupFirst, CAcquisitionBar::kFirstGroupLast, 1007);  // "2"
    bar->CheckRadioButton(CAcquisitionBar::kSecondGroupFirst, CAcquisitionBar::kSecondGroupLast,
                          1011);  // "5"

    // One view per display mode, each a window of its own.
    std::array<std::unique_ptr<CQELView>, 3> views;
    for (int mode = 0; mode < 3; ++mode) {
        views[mode] = std::make_unique<CQELView>(&doc);
        views[mode]->displayMode = mode;
        views[mode]->resize(320, 240);
        views[mode]->show();
        views[mode]->OnInitialUpdate();
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString timeRows = dir.filePath("time.txt");
    const QString spectrumRows = dir.filePath("spectrum.txt");
    QString target;
    ui_hooks::SetSaveFileHook([&target](const QString&, const QString&) { return target; });
    MessageRecorder messages;

    theRecord.averagesRequested = kBlocks;
    doc.OnStart();
    ASSERT_EQ(theRecord.running.load(), 1);
    int rounds = 0;
    while (theRecord.running.load() != 0) {
        for (auto& view : views) view->repaint();
        target = timeRows;
        views[CQELView::kTimeSeries]->OnExport();
        target = spectrumRows;
        views[CQELView::kSpectrum]->OnExport();
        views[CQELView::kTimeSeries]->OnCopy();
        views[CQELView::kSpectrum]->OnCopy();
        QCoreApplication::processEvents();
        ++rounds;
    }
    ASSERT_TRUE(gui_test::WaitForRunEnd());
    ui_hooks::SetSaveFileHook({});

    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING);
    {
        CSingleLock lock(&spectrumLock, true);
        EXPECT_EQ(theRecord.averagesDone, kBlocks);
    }
    EXPECT_GT(rounds, 1);
    // The first export may come before the first block (then "No available data"); every
    // other reader succeeded.
    for (const QString& text : messages.Texts()) EXPECT_EQ(text, "No available data");

    // After the run, the files and the clipboard hold whole rows of the last block: N sample
    // rows with three columns, N / 2 - 1 spectrum rows.
    target = timeRows;
    ui_hooks::SetSaveFileHook([&target](const QString&, const QString&) { return target; });
    views[CQELView::kTimeSeries]->OnExport();
    target = spectrumRows;
    views[CQELView::kSpectrum]->OnExport();
    ui_hooks::SetSaveFileHook({});
    EXPECT_EQ(LineCount(timeRows), kSamples);
    EXPECT_EQ(LineCount(spectrumRows), kSamples / 2 - 1);
    views[CQELView::kTimeSeries]->OnCopy();
    EXPECT_EQ(QGuiApplication::clipboard()->text().count('\n'), kSamples);
}

}  // namespace
