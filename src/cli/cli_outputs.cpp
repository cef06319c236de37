// qel-cli outputs, relays and ports: the box's analog outputs and relays set from the command
// line, with the same bytes as the window's commands, and the serial ports to choose from.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "control/output_commands.h"
#include "device/port_names.h"
#include "device/serial_port.h"

namespace cli {
namespace {

// Adds three subcommands to the command line, two that send settings to the box and one that lists
// ports. Each register function binds its options to a shared struct, and its callback stores an
// action in `selected`; parsing itself sends nothing, the work is done when that action is called.
// The two sending commands pass their result and a detail text through ExitFor, which turns them
// into messages and an exit status. Listing ports opens none and needs no options.
constexpr const char* kDefaultPort = "SIM";

// The exit status for `result`, with its message and, on a line of its own, what exactly failed.
int ExitFor(const char* command, OutputResult result, const std::string& port, const std::string& detail) {
    // A failure to open names the port, since a wrong --port is then a likely cause; a link
    // failure does not. A value outside the three cases falls through to kExitFailure below, so it
    // can't pass for success.
    switch (result) {
        case OutputResult::Ok:
            return kExitOk;
        case OutputResult::OpenFailed:
            Say(command, std::string(OutputResultMessage(result)) + " (" + port + ")");
            if (!detail.empty()) Say(command, detail);
            return kExitPortFailed;
        case OutputResult::LinkFailed:
            Say(command, OutputResultMessage(result));
            if (!detail.empty()) Say(command, detail);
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
    // Every value is checked before the port is opened, so a refused command sends nothing.
    const std::vector<std::string> refusals = AnalogOutputRefusals(options.values, "--");
    // Each refusal gets its own message, so a command with two bad values reports both in one run
    // instead of one after the other.
    for (const std::string& refusal : refusals) Say("outputs", refusal);
    if (!refusals.empty()) return kExitUsage;
    std::string detail;
    const OutputResult result = SendAnalogOutputs(options.port, options.values, &detail);
    return ExitFor("outputs", result, options.port, detail);
}

// The options live in a shared_ptr because the parser writes into their fields after this function
// has returned; the callback and the stored action hold copies of the pointer. `selected` is
// captured by reference, so it must still exist when the command line is parsed.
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
    // Both relays are required because one command sets the two together, so a missing one would
    // need a guessed state. The check takes exactly "on" or "off", which is why comparing with
    // "on" below is enough: false can only mean "off".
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
    for (const SerialDeviceInfo& device : ListSerialDevices())
        std::printf("%s\t%s\n", device.path.c_str(), DescribeSerialDevice(device).c_str());
    // Printed after the loop whatever it found, so the list has at least this line even with no
    // serial device present.
    std::printf("%s\t%s\n", ports::kSimulatedPortName, "simulated box (built in)");
    // Output is buffered, so a write error such as a full disk may show only here; a failed flush
    // makes the command fail instead of leaving a script with a cut list.
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

void RegisterPorts(CLI::App& app, Action& selected) {
    CLI::App* sub =
        app.add_subcommand("ports", "List the serial ports present, one per line: path TAB description");
    sub->callback([&selected] { selected = [](const GlobalOptions&) { return RunPorts(); }; });
}

// These constants exist for their initialisers, which add the groups at start-up; no call
// elsewhere in these functions does it.
const bool kOutputsRegistered = AddCommandGroup("outputs", &RegisterOutputs);
const bool kRelaysRegistered = AddCommandGroup("relays", &RegisterRelays);
const bool kPortsRegistered = AddCommandGroup("ports", &RegisterPorts);

}  // namespace
}  // namespace cli
