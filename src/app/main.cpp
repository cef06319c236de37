// qel: the desktop program.
#include <cstdio>

#include "app/qel_app.h"
#include "sim/simulated_box.h"

int main(int argc, char** argv) {
    // "SIM" names the built-in simulated box in every port field of the program.
    sim::InstallSimulatedPort();

    CQELApp app(argc, argv);
    const CQELApp::CommandLineInfo info = CQELApp::ParseCommandLine(app.arguments());
    if (info.exitNow) {
        std::fputs(info.output.toLocal8Bit().constData(), info.exitCode ? stderr : stdout);
        return info.exitCode;
    }
    if (!app.InitInstance(info)) return 1;
    return app.exec();
}
