// The compiled half of the qel package: the engine, the simulated box, the wire trace, the
// output commands, sweeps, logs and the files of QEL, bound with pybind11. The package's own
// Python (qel/__init__.py and friends) is what users call.
#include <cstdio>
#include <mutex>
#include <string>

#include "bindings.h"
#include "device/port_names.h"
#include "device/serial_port.h"
#include "device/wire_trace.h"
#include "sim/simulated_box.h"

namespace qel_python {
namespace {

// The simulated box behind "SIM" is one per process and keeps its options (speed, device under
// test, skew) from its first use. The options asked for when it was installed are kept here so
// that a later Box asking for others is told so instead of silently getting the first ones.
std::mutex simMutex;
bool simInstalled = false;
bool simFast = false;
std::string simDut = "none";
double simSkew = 0.0;

std::string DescribeSim(bool fast, const std::string& dut, double skew) {
    char text[160];
    std::snprintf(text, sizeof text, "%s, dut=\"%s\", skew=%g",
                  fast ? "fast (fast=True)" : "in real time (fast=False)", dut.c_str(), skew);
    return text;
}

// Makes "SIM" reach the built-in simulated box with these options: `dut` as qel-cli's --sim-dut
// takes it ("" or "none" for no device), `skew` as --sim-skew (s).
void InstallSim(bool fast, const std::string& dutText, double skew) {
    sim::Options options;
    options.fast = fast;
    std::string error;
    if (!dutText.empty() && !sim::ParseDut(dutText, options.dut, error))
        throw py::value_error("dut: " + error);
    if (!sim::ValidSkew(skew)) throw py::value_error("the skew must be a number of seconds between -1 and 1");
    options.skewSeconds = skew;
    const std::string dut = sim::FormatDut(options.dut);
    std::lock_guard lock(simMutex);
    if (simInstalled && sim::InstalledBox() != nullptr &&
        (fast != simFast || dut != simDut || skew != simSkew)) {
        throw py::value_error("the simulated box of this process already runs " +
                              DescribeSim(simFast, simDut, simSkew) +
                              "; it keeps its settings until the program ends");
    }
    sim::InstallSimulatedPort(options);
    simInstalled = true;
    simFast = fast;
    simDut = dut;
    simSkew = skew;
}

py::list Ports() {
    py::list list;
    std::vector<SerialDeviceInfo> devices;
    {
        py::gil_scoped_release release;
        devices = ListSerialDevices();
    }
    for (const SerialDeviceInfo& device : devices)
        list.append(py::make_tuple(device.path, DescribeSerialDevice(device)));
    list.append(
        py::make_tuple(std::string(ports::kSimulatedPortName), std::string("simulated box (built in)")));
    return list;
}

void StartTrace(const std::string& path) {
    std::string error;
    if (!wire_trace::Start(path, error)) throw FileFailure("can't write the trace: " + error);
}

}  // namespace
}  // namespace qel_python

PYBIND11_MODULE(_qel, m) {
    using namespace qel_python;
    m.doc() = "The compiled part of qel: QEL's engine, simulated box, output commands and files.";
    m.attr("__version__") = QEL_VERSION;
    m.def("ports", &Ports, "[(path, description), ...] of the serial ports present, and SIM last.");
    m.def("install_sim", &InstallSim, py::arg("fast"), py::arg("dut") = "", py::arg("skew") = 0.0,
          "Makes \"SIM\" reach the built-in simulated box with these options.");
    m.def("start_trace", &StartTrace, py::arg("path"));
    m.def("stop_trace", [] { wire_trace::Stop(); });
    m.def("trace_active", [] { return wire_trace::Active(); });
    BindMeasurements(m);
    BindRuns(m);
    BindOutputs(m);
    BindSweeps(m);
    BindLogs(m);
}
