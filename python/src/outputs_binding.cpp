// The box's analog outputs and relays from Python: the same checks, bytes and messages as
// the window's dialogs and qel-cli outputs / relays.
#include <string>

#include "bindings.h"
#include "control/output_commands.h"

namespace qel_python {
namespace {

// (result, message, detail): result "ok", "port" (nothing sent) or "link" (sent part way).
py::tuple Result(OutputResult result, const std::string& port, const std::string& detail) {
    switch (result) {
        case OutputResult::Ok:
            break;
        case OutputResult::OpenFailed:
            return py::make_tuple("port", std::string(OutputResultMessage(result)) + " (" + port + ")",
                                  detail);
        case OutputResult::LinkFailed:
            return py::make_tuple("link", std::string(OutputResultMessage(result)), detail);
    }
    return py::make_tuple("ok", "", "");
}

py::tuple SetOutputs(const std::string& port, double dac1, double dac2, double amplitude, double dac4,
                     double frequency) {
    AnalogOutputValues values;
    values.dac1 = dac1;
    values.dac2 = dac2;
    values.ddsAmplitude = amplitude;
    values.dac4 = dac4;
    values.ddsFrequency = frequency;
    // Every value is checked before the port is opened, so a refused command sends nothing.
    const std::vector<std::string> refusals = AnalogOutputRefusals(values, "");
    if (!refusals.empty()) {
        std::string text;
        for (const std::string& refusal : refusals) text += (text.empty() ? "" : "\n") + refusal;
        throw py::value_error(text);
    }
    std::string detail;
    OutputResult result;
    {
        py::gil_scoped_release release;
        result = SendAnalogOutputs(port, values, &detail);
    }
    return Result(result, port, detail);
}

py::tuple SetRelays(const std::string& port, bool a, bool b) {
    std::string detail;
    OutputResult result;
    {
        py::gil_scoped_release release;
        result = SendRelays(port, a, b, &detail);
    }
    return Result(result, port, detail);
}

}  // namespace

void BindOutputs(py::module_& m) {
    const AnalogOutputValues defaults;
    m.attr("OUTPUT_DEFAULTS") = py::make_tuple(defaults.dac1, defaults.dac2, defaults.ddsAmplitude,
                                               defaults.dac4, defaults.ddsFrequency);
    m.def("set_outputs", &SetOutputs, py::arg("port"), py::arg("dac1"), py::arg("dac2"), py::arg("amplitude"),
          py::arg("dac4"), py::arg("frequency"));
    m.def("set_relays", &SetRelays, py::arg("port"), py::arg("a"), py::arg("b"));
}

}  // namespace qel_python
