// qel-screenshot: the picture of the program for the README. Starts QEL on the simulated box
// as `qel --simulate` does, selects both channels, starts a measurement and saves the main
// window while the run is going:
//   xvfb-run -a -s "-screen 0 1280x800x24" build/src/app/qel-screenshot docs/screenshot.png
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "app/child_frame.h"
#include "app/command_ids.h"
#include "app/qel_app.h"
#include "control/output_commands.h"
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
    sim::InstallSimulatedPort();
    CQELApp app(argc, argv);
    const QString target = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshot.png");
    CQELApp::CommandLineInfo info;
    info.simulate = true;
    if (!app.InitInstance(info)) return 1;

    CMainFrame* frame = app.GetMainFrame();
    frame->resize(1100, 720);
    frame->showNormal();
    // Something to look at: a 200 Hz sine of 1 V on input 1, the square wave through relay B
    // on input 8.
    AnalogOutputValues outputs;
    outputs.ddsFrequency = 200.0;
    SendAnalogOutputs("SIM", outputs);
    SendRelays("SIM", false, true);
    CAcquisitionBar* bar = frame->GetAcquisitionBar();
    bar->SetCurSel(4);  // 1024 samples
    bar->SetRateText(QStringLiteral("100000"));
    bar->CheckRadioButton(CAcquisitionBar::kSecondGroupFirst, CAcquisitionBar::kSecondGroupLast,
                          1014);  // input 8
    pause(500);

    // A second window on the same measurement shows the spectra.
    app.ExecuteCommand(cmd::ID_WINDOW_NEW);
    app.ExecuteCommand(cmd::ID_SPECTRUM);
    app.ExecuteCommand(cmd::ID_WINDOW_TILE_HORZ);
    // As if "Start averaging" had been confirmed with 20.
    theRecord.averagesRequested = 20;
    app.ExecuteCommand(cmd::ID_START);
    // Until two blocks are in and the third is on its way.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        pause(100);
        CSingleLock lock(&spectrumLock, true);
        if (theRecord.averagesDone >= 2) break;
    }
    pause(700);

    QPixmap picture = frame->screen()->grabWindow(frame->winId());
    if (picture.isNull() || picture.width() < 10) picture = frame->grab();
    const bool saved = picture.save(target, "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "could not write",
                qPrintable(QFileInfo(target).absoluteFilePath()));
    RequestStop();
    JoinRun();
    return saved ? 0 : 1;
}
