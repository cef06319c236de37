// The compiled half of the qel package: the engine, the simulated box, the wire trace, the
// output commands and the measurement files of QEL, bound with pybind11. The package's own
// Python (qel/__init__.py and friends) is what users call.
#include <mutex>
#include <string>

#include "bindings.h"
#include "device/port_names.h"
#include "device/serial_port.h"
#include "device/wire_trace.h"
#include "sim/simulated_box.h"

namespace qel_python {
namespace {

// The simulated box behind "SIM" is one per process and keeps its speed from its first use.
// The speed asked for when it was installed is kept here so that a second Box asking for the
// other speed is told so instead of silently getting the first one.
std::mutex simMutex;
bool simInstalled = false;
bool simFast = false;

void InstallSim(bool fast) {
    std::lock_guard lock(simMutex);
    if (simInstalled && sim::InstalledBox() != nullptr && fast != simFast) {
        throw py::value_error(std::string("the simulated box of this process already runs ") +
                              (simFast ? "fast (fast=True)" : "in real time (fast=False)") +
                              "; it keeps its speed until the program ends");
    }
    sim::InstallSimulatedPort(fast);
    simInstalled = true;
    simFast = fast;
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
    m.def("install_sim", &InstallSim, py::arg("fast"), "Makes \"SIM\" reach the built-in simulated box.");
    m.def("start_trace", &StartTrace, py::arg("path"));
    m.def("stop_trace", [] { wire_trace::Stop(); });
    m.def("trace_active", [] { return wire_trace::Active(); });
    BindMeasurements(m);
    BindRuns(m);
    BindOutputs(m);
}
