// qel: the desktop program.
#include <cstdio>

#include "app/qel_app.h"
#include "app/trace_from_environment.h"
#include "device/wire_trace.h"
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
    // QEL_TRACE=FILE: every byte on the wire, for a field report.
    if (QString error; !StartTraceFromEnvironment(error))
        std::fprintf(stderr, "qel: can't write the trace: %s\n", error.toLocal8Bit().constData());
    if (!info.simDut.empty() || info.simSkew != 0.0) {
        sim::Options options;
        std::string error;
        if (!info.simDut.empty()) sim::ParseDut(info.simDut, options.dut, error);
        options.skewSeconds = info.simSkew;
        sim::InstallSimulatedPort(options);
    }
    if (!app.InitInstance(info)) return 1;
    const int status = app.exec();
    wire_trace::Stop();
    return status;
}
