// qel-cli outputs, relays and ports: the box's analog outputs and relays set from the command
// line, with the same bytes as the window's commands, and the serial ports to choose from.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/cli_commands.h"
#include "control/output_commands.h"
#include "device/port_names.h"
#include "device/serial_port.h"

namespace cli {
namespace {

constexpr const char* kDefaultPort = "SIM";

void Note(const char* command, const std::string& text) {
    std::fprintf(stderr, "qel-cli %s: %s\n", command, text.c_str());
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// The exit status for `result`, with its message and, on a line of its own, what exactly failed.
int ExitFor(const char* command, OutputResult result, const std::string& port, const std::string& detail) {
    switch (result) {
        case OutputResult::Ok:
            return kExitOk;
        case OutputResult::OpenFailed:
            Note(command, std::string(OutputResultMessage(result)) + " (" + port + ")");
            if (!detail.empty()) Note(command, detail);
            return kExitPortFailed;
        case OutputResult::LinkFailed:
            Note(command, OutputResultMessage(result));
            if (!detail.empty()) Note(command, detail);
            return kExitLinkFailed;
    }
    return kExitFailure;
}

// ---- outputs ----------------------------------------------------------------------------

struct OutputsOptions {
    std::string port = kDefaultPort;
    AnalogOutputValues values;  // the dialog's defaults for what is not given
};

int RunOutputs(const OutputsOptions& options) {
    struct Check {
        const char* option;
        double value;
        ValueRange range;
        const char* unit;
    };
    const AnalogOutputValues& v = options.values;
    const Check checks[] = {
        {"--dac1", v.dac1, kDacVoltsRange, "V"},
        {"--dac2", v.dac2, kDacVoltsRange, "V"},
        {"--amplitude", v.ddsAmplitude, kAmplitudeVoltsRange, "V"},
        {"--dac4", v.dac4, kDacVoltsRange, "V"},
        {"--frequency", v.ddsFrequency, kFrequencyHertzRange, "Hz"},
    };
    // Every value is checked before the port is opened, so a refused command sends nothing.
    bool refused = false;
    for (const Check& c : checks) {
        if (!c.range.Contains(c.value)) {
            Note("outputs", std::string(c.option) + " must be from " + Number(c.range.min) + " to " +
                                Number(c.range.max) + " " + c.unit + ", not " + Number(c.value));
            refused = true;
        }
    }
    if (refused) return kExitUsage;
    std::string detail;
    const OutputResult result = SendAnalogOutputs(options.port, options.values, &detail);
    return ExitFor("outputs", result, options.port, detail);
}

void RegisterOutputs(CLI::App& app, Action& selected) {
    CLI::App* sub = app.add_subcommand(
        "outputs",
        "Set the box's DC outputs and sine generator (all five values are sent; values not given "
        "take the defaults 0 V, 0 V, 1 V, 0 V, 1000 Hz)");
    auto options = std::make_shared<OutputsOptions>();
    sub->add_option("--port", options->port, "Serial port: COMn, a /dev/ path, or SIM (the simulated box)")
        ->capture_default_str();
    sub->add_option("--dac1", options->values.dac1, "DC output 1 in volts, -10 to 10")->capture_default_str();
    sub->add_option("--dac2", options->values.dac2, "DC output 2 in volts, -10 to 10")->capture_default_str();
    sub->add_option("--amplitude", options->values.ddsAmplitude, "Sine amplitude in volts, 0 to 10")
        ->capture_default_str();
    sub->add_option("--dac4", options->values.dac4,
                    "Sine offset DAC4 in volts, -10 to 10 (offset is amplitude/2 + DAC4)")
        ->capture_default_str();
    sub->add_option("--frequency", options->values.ddsFrequency, "Sine frequency in hertz, 0 to 2000000")
        ->capture_default_str();
    sub->callback([&selected, options] {
        selected = [options](const GlobalOptions&) { return RunOutputs(*options); };
    });
}

// ---- relays -----------------------------------------------------------------------------

struct RelaysOptions {
    std::string port = kDefaultPort;
    std::string a;
    std::string b;
};

void RegisterRelays(CLI::App& app, Action& selected) {
    CLI::App* sub = app.add_subcommand("relays", "Set both relays of the box in one command");
    auto options = std::make_shared<RelaysOptions>();
    sub->add_option("--port", options->port, "Serial port: COMn, a /dev/ path, or SIM (the simulated box)")
        ->capture_default_str();
    sub->add_option("--a", options->a, "Relay A: on or off")->required()->check(CLI::IsMember({"on", "off"}));
    sub->add_option("--b", options->b, "Relay B: on or off")->required()->check(CLI::IsMember({"on", "off"}));
    sub->callback([&selected, options] {
        selected = [options](const GlobalOptions&) {
            std::string detail;
            const OutputResult result = SendRelays(options->port, options->a == "on", options->b == "on", &detail);
            return ExitFor("relays", result, options->port, detail);
        };
    });
}

// ---- ports ------------------------------------------------------------------------------

int RunPorts() {
    for (const SerialDeviceInfo& device : ListSerialDevices()) {
        std::string description = device.description;
        // The built-in ports are also known by their COM names.
        const std::string ttyS = "/dev/ttyS";
        if (description.empty() && device.path.rfind(ttyS, 0) == 0) {
            const std::string number = device.path.substr(ttyS.size());
            if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos &&
                number.size() < 4) {
                description = "COM" + std::to_string(std::stoi(number) + 1);
            }
        }
        std::printf("%s\t%s\n", device.path.c_str(), description.c_str());
    }
    std::printf("%s\t%s\n", ports::kSimulatedPortName, "simulated box (built in)");
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

void RegisterPorts(CLI::App& app, Action& selected) {
    CLI::App* sub =
        app.add_subcommand("ports", "List the serial ports present, one per line: path TAB description");
    sub->callback([&selected] { selected = [](const GlobalOptions&) { return RunPorts(); }; });
}

const bool kOutputsRegistered = AddCommandGroup("outputs", &RegisterOutputs);
const bool kRelaysRegistered = AddCommandGroup("relays", &RegisterRelays);
const bool kPortsRegistered = AddCommandGroup("ports", &RegisterPorts);

}  // namespace
}  // namespace cli
