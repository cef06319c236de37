// qel-zoom-screenshot: the README's picture of a zoomed window with cursors. Starts QEL on the
// simulated box, measures one block of a 200 Hz sine (input 1) and the square wave through relay
// B (input 8), zooms the window to a few periods, puts cursors A and B one period apart and saves
// the main window, status bar readout included:
//   QT_QPA_PLATFORM=offscreen build/src/app/qel-zoom-screenshot docs/zoom-cursors.png
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <cstdio>

#include "app/child_frame.h"
#include "app/command_ids.h"
#include "app/qel_app.h"
#include "control/output_commands.h"
#include "display/gui/qel_view.h"
#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "shell/acquisition_bar.h"
#include "shell/main_frame.h"
#include "sim/simulated_box.h"

namespace {
void pause(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
}  // namespace

int main(int argc, char** argv) {
    sim::InstallSimulatedPort(true);
    CQELApp app(argc, argv);
    const QString target = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("zoom-cursors.png");
    CQELApp::CommandLineInfo info;
    info.simulate = true;
    if (!app.InitInstance(info)) return 1;

    CMainFrame* frame = app.GetMainFrame();
    frame->resize(1100, 720);
    frame->showNormal();
    AnalogOutputValues outputs;
    outputs.ddsFrequency = 200.0;
    SendAnalogOutputs("SIM", outputs);
    SendRelays("SIM", false, true);
    CAcquisitionBar* bar = frame->GetAcquisitionBar();
    bar->SetCurSel(6);  // 4096 samples
    bar->SetRateText(QStringLiteral("100000"));
    bar->CheckRadioButton(CAcquisitionBar::kSecondGroupFirst, CAcquisitionBar::kSecondGroupLast,
                          1014);  // input 8
    pause(300);
    app.ExecuteCommand(cmd::ID_START);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000 && (theRecord.running.load() || theRecord.samplesAcquired.load() < 2)) pause(50);
    JoinRun();
    pause(500);

    CQELView* view = app.GetActiveFrame()->GetActiveView();
    // Three periods of the sine, cursors A and B one period (5 ms) apart.
    view->ZoomToX(0.010, 0.025);
    pause(400);
    app.ExecuteCommand(cmd::ID_CURSORS);
    view->Navigator().SetCursor(0, 0.0125);
    view->Navigator().SetCursor(1, 0.0175);
    view->update();
    pause(600);

    const QPixmap picture = frame->grab();
    const bool saved = picture.save(target, "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(QFileInfo(target).absoluteFilePath()));
    return saved ? 0 : 1;
}
