// The frequency-response window offscreen: the sweep dialog's predicted time, a sweep against
// the simulated box drawn as it arrives with its -3 dB and peak markers, Stop keeping the points,
// Save and Open of the sweep, and the cursor's readout.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QSpinBox>
#include <cmath>

#include "display/gui/response_view.h"
#include "engine/measurement_record.h"
#include "gui_test_support.h"
#include "response/sweep_plan.h"
#include "shell/response_window.h"
#include "shell/sweep_dialog.h"
#include "sim/simulated_box.h"

namespace {

using namespace response;

::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new gui_test::QtEnvironment<>);

std::unique_ptr<sim::SimulatedBox> Box(const char* dut) {
    sim::Options options;
    options.fast = true;
    std::string error;
    EXPECT_TRUE(sim::ParseDut(dut, options.dut, error));
    auto box = std::make_unique<sim::SimulatedBox>(options);
    EXPECT_TRUE(box->Start());
    return box;
}

// Pixels of `color` (within a little for antialiasing) in the rows top..bottom.
int Count(const QImage& image, QColor color, int top, int bottom) {
    int n = 0;
    for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue()) < 30)
                ++n;
        }
    return n;
}

TEST(SweepDialog, ShowsThePlansPredictedTimeAndRefusesWhatCannotBePlanned) {
    CSweepDialog dialog;
    SweepSettings s;  // 10 Hz .. 10 kHz, 31 points
    dialog.SetSettings(s);
    SweepPlan plan;
    std::string error;
    ASSERT_TRUE(PlanSweep(s, plan, error));
    // The same numbers as the plan: "Predicted time: 10.2 s for 31 points".
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", plan.seconds);
    EXPECT_EQ(dialog.PredictionText(), QStringLiteral("Predicted time: %1 for 31 points").arg(QString::fromLatin1(seconds)));
    // Twice the averages: the runs twice over, and the text follows at once.
    dialog.findChild<QSpinBox*>(QStringLiteral("averages"))->setValue(2);
    s.averages = 2;
    ASSERT_TRUE(PlanSweep(s, plan, error));
    std::snprintf(seconds, sizeof seconds, "%.1f s", plan.seconds);
    EXPECT_TRUE(dialog.PredictionText().contains(QString::fromLatin1(seconds))) << dialog.PredictionText().toStdString();
    EXPECT_EQ(dialog.Settings().averages, 2);
    // Per decade: 3 decades at 5 per decade, 16 points.
    dialog.findChild<QComboBox*>(QStringLiteral("count"))->setCurrentIndex(1);
    dialog.findChild<QSpinBox*>(QStringLiteral("points"))->setValue(5);
    EXPECT_TRUE(dialog.PredictionText().endsWith(QStringLiteral("for 16 points"))) << dialog.PredictionText().toStdString();
    // A stop below the start cannot be planned: said, and OK is off.
    dialog.findChild<QDoubleSpinBox*>(QStringLiteral("stop"))->setValue(5);
    EXPECT_FALSE(dialog.Plannable());
    EXPECT_EQ(dialog.PredictionText(), QStringLiteral("The stop frequency must not lie below the start"));
}

SweepPlan Plan(double start, double stop, int points, double settle = 0.0) {
    SweepSettings s;
    s.start = start;
    s.stop = stop;
    s.points = points;
    s.settle = settle;
    SweepPlan plan;
    std::string error;
    EXPECT_TRUE(PlanSweep(s, plan, error)) << error;
    return plan;
}

TEST(ResponseWindow, SweepIsDrawnWithBothChartsAndItsMarkersAndSavedAndOpened) {
    auto box = Box("bandpass:2000:5");
    CResponseWindow window;
    window.resize(900, 700);
    window.show();
    QStringList status;
    QObject::connect(&window, &CResponseWindow::statusText, [&](const QString& text) { status << text; });
    QString error;
    ASSERT_TRUE(window.StartSweep(Plan(200, 20000, 31), QString::fromStdString(box->DevicePath()), {}, error))
        << error.toStdString();
    EXPECT_TRUE(window.IsRunning());
    ASSERT_TRUE(gui_test::WaitFor([&] { return !window.IsRunning() && window.Record().outcome != "running"; }));
    ASSERT_EQ(window.Record().points.size(), 31u);
    EXPECT_EQ(window.Record().outcome, "complete");
    EXPECT_TRUE(status.first().startsWith(QStringLiteral("Point 1 of 31, "))) << status.first().toStdString();
    EXPECT_EQ(status.last(), QStringLiteral("Sweep complete"));

    // The picture: the gain curve (blue) in the upper chart, the phase curve (red) in the
    // lower one, the markers (green): two half-power lines and the peak.
    CResponseView* view = window.View();
    const BodeData& data = view->Data();
    EXPECT_TRUE(data.hasPeak && data.hasLower && data.hasUpper);
    EXPECT_NEAR(data.peakHz, 2000, 10);
    const QImage image = view->Render(QSize(800, 600));
    const BodeLayout layout = LayoutBode(image.rect(), data);
    EXPECT_GT(Count(image, QColor(0, 70, 190), layout.gain.top(), layout.gain.bottom()), 200);
    EXPECT_GT(Count(image, QColor(190, 40, 30), layout.phase.top(), layout.phase.bottom()), 200);
    EXPECT_EQ(Count(image, QColor(190, 40, 30), layout.gain.top(), layout.gain.bottom()), 0);
    EXPECT_GT(Count(image, QColor(0, 130, 60), layout.phase.top(), layout.phase.bottom()), 2 * layout.phase.height() / 3)
        << "the dashed half-power lines run through the phase chart too";
    // The dashed lines stand at the half-power frequencies' columns.
    for (double hz : {data.lowerHz, data.upperHz}) {
        const int x = layout.XOf(hz);
        int green = 0;
        for (int y = layout.phase.top(); y < layout.phase.bottom(); ++y)
            for (int dx = -1; dx <= 1; ++dx) green += image.pixelColor(x + dx, y).green() > 100 && image.pixelColor(x + dx, y).red() < 60;
        EXPECT_GT(green, layout.phase.height() / 3) << hz;
    }

    // The cursor's readout: f, dB, °, group delay.
    QString readout;
    QObject::connect(view, &CResponseView::readoutChanged, [&](const QString& text) { readout = text; });
    view->SetCursorPoint(15);
    EXPECT_TRUE(readout.startsWith(QStringLiteral("f "))) << readout.toStdString();
    EXPECT_TRUE(readout.contains(QStringLiteral(" dB, ")) && readout.contains(QStringLiteral("\u00b0, group delay ")))
        << readout.toStdString();

    // Save, and Open in another window: the same rows.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bandpass.qel"));
    ASSERT_TRUE(window.SaveTo(path, error)) << error.toStdString();
    CResponseWindow opened;
    ASSERT_TRUE(opened.Open(path, error)) << error.toStdString();
    EXPECT_EQ(opened.Rows(), window.Rows());
    EXPECT_EQ(opened.windowTitle(), QStringLiteral("bandpass.qel"));
    EXPECT_EQ(window.Rows().count(QLatin1Char('\n')), 31);
}

TEST(ResponseWindow, StopKeepsThePointsAndAFailedLinkSaysSo) {
    auto box = Box("lowpass:1000");
    CResponseWindow window;
    QString error;
    // 0.2 s of settling per point: Stop lands in the middle of the sweep.
    ASSERT_TRUE(window.StartSweep(Plan(100, 10000, 20, 0.2), QString::fromStdString(box->DevicePath()), {}, error));
    ASSERT_TRUE(gui_test::WaitFor([&] { return window.View()->Data().sweep.hertz.size() >= 2; }));
    window.Stop();
    ASSERT_TRUE(gui_test::WaitFor([&] { return !window.IsRunning() && window.Record().outcome != "running"; }));
    EXPECT_EQ(window.Record().outcome, "stopped");
    EXPECT_GE(window.Record().points.size(), 2u);
    EXPECT_LT(window.Record().points.size(), 20u);
    EXPECT_EQ(window.View()->Data().sweep.hertz.size(), window.Record().points.size());

    // The box hangs up after a few points: they stay, and the window says what failed.
    QStringList status, details;
    QObject::connect(&window, &CResponseWindow::statusText, [&](const QString& text) { status << text; });
    QObject::connect(&window, &CResponseWindow::failureDetail, [&](const QString& text) { details << text; });
    box->SetFault({sim::FaultSpec::Kind::HangupAfter, 400});
    ASSERT_TRUE(window.StartSweep(Plan(100, 10000, 20), QString::fromStdString(box->DevicePath()), {}, error));
    ASSERT_TRUE(gui_test::WaitFor([&] { return !window.IsRunning() && window.Record().outcome != "running"; }));
    EXPECT_EQ(window.Record().outcome, "link failed");
    EXPECT_GT(window.Record().points.size(), 0u);
    EXPECT_TRUE(status.last().startsWith(QStringLiteral("Communication with the box failed; "))) << status.last().toStdString();
    EXPECT_TRUE(details.last().contains(QStringLiteral("at point "))) << details.last().toStdString();
}

// The sweep's runs are launched on the window's thread. Closing the window mid-sweep, with no
// event loop running to launch the next run, must neither hang nor leave a run behind; the
// record's run parameters were written on this thread only (the thread sanitizer's build checks
// that part).
TEST(ResponseWindow, ClosingMidSweepWithoutAnEventLoopReturnsAndLeavesNoRun) {
    auto box = Box("lowpass:1000");
    QString error;
    {
        auto window = std::make_unique<CResponseWindow>();
        ASSERT_TRUE(window->StartSweep(Plan(100, 10000, 20), QString::fromStdString(box->DevicePath()), {}, error));
        ASSERT_TRUE(gui_test::WaitFor([&] { return window->View()->Data().sweep.hertz.size() >= 1; }));
        window.reset();  // stops and joins without pumping events
    }
    EXPECT_EQ(theRecord.running.load(), 0);
    // And the next sweep in a new window runs to its end.
    CResponseWindow again;
    ASSERT_TRUE(again.StartSweep(Plan(100, 1000, 3), QString::fromStdString(box->DevicePath()), {}, error));
    ASSERT_TRUE(gui_test::WaitFor([&] { return !again.IsRunning() && again.Record().outcome != "running"; }));
    EXPECT_EQ(again.Record().outcome, "complete");
}

}  // namespace
