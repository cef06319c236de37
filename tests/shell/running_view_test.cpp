// Pins down a view that shows a continuous run on the simulated box in spectrum and statistics
// mode: its refresh ticks have every new block's points or statistics made on a thread of its own
// while the worker publishes the next blocks, and once the run has stopped it draws exactly the
// picture a fresh view draws of the last block.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <memory>

#include "display/gui/qel_view.h"
#include "engine/run_control.h"
#include "gui_test_support.h"
#include "shell/acquisition_bar.h"
#include "shell/main_frame.h"
#include "shell/qel_doc.h"

using gui_test::MessageRecorder;

namespace {
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new gui_test::QtEnvironment<>);

QImage Picture(CQELView& view) { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Runs the event loop for `ms` milliseconds; true if the view was preparing a block at a tick.
bool RunEvents(CQELView& view, int ms) {
    bool prepared = false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        // One pass over what is due, then a look: the tick that starts a preparation and the
        // 5 ms poll that ends it never fall into the same pass.
        QCoreApplication::processEvents();
        prepared = prepared || view.PreparingBlock();
        QThread::msleep(1);
    }
    return prepared;
}

TEST(RunningView, BlocksMadeOffTheUserInterfaceThreadDrawWhatAFreshViewDraws) {
    MessageRecorder messages;
    CMainFrame frame;
    ASSERT_EQ(frame.OnCreate(), 0);
    CAcquisitionBar* bar = frame.GetAcquisitionBar();
    // Inputs 1 and 5 (the generator and the device's output), 1024 samples.
    bar->CheckRadioButton(CAcquisitionBar::kFirstGroupFirst, CAcquisitionBar::kFirstGroupLast, 1006);
    bar->CheckRadioButton(CAcquisitionBar::kSecondGroupFirst, CAcquisitionBar::kSecondGroupLast, 1011);
    bar->SetCurSel(4);
    CQELDoc doc;
    doc.m_portName = "SIM";
    frame.AttachDocument(&doc);
    CQELView view(&doc);
    view.resize(480, 360);
    view.displayMode = CQELView::kStatistics;
    view.OnInitialUpdate();  // the refresh timer

    doc.OnStartContinuous();
    const bool statisticsPrepared = RunEvents(view, 2500);
    view.displayMode = CQELView::kSpectrum;
    const bool spectraPrepared = RunEvents(view, 2500);
    EXPECT_TRUE(statisticsPrepared);
    EXPECT_TRUE(spectraPrepared);
    {
        CSingleLock lock(&seriesLock, true);
        EXPECT_GE(theRecord.seriesSerial, 4u);  // blocks were published meanwhile
    }

    RequestStop();
    JoinRun();
    CQELDoc::SettleRun();
    RunEvents(view, 400);  // the tick after the end, and its preparation
    while (view.PreparingBlock()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(theRecord.running.load(), 0);
    for (int mode : {CQELView::kSpectrum, CQELView::kStatistics}) {
        SCOPED_TRACE(mode);
        view.displayMode = mode;
        CQELView fresh(&doc);
        fresh.resize(480, 360);
        fresh.displayMode = mode;
        EXPECT_TRUE(Picture(view) == Picture(fresh));
    }
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join(" | ").toStdString();
}

}  // namespace
