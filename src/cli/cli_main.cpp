// qel-cli: headless measurements and output commands for the acquisition box.
#include <map>
#include <string>

#include <cstdio>

#include "cli/cli_commands.h"
#include "device/wire_trace.h"
#include "qel_version.h"
#include "sim/simulated_box.h"

namespace cli {
namespace {

// Filled during static initialisation, so it must exist before the first group registers.
std::map<std::string, GroupRegistrar>& Groups() {
    // Created at the first call, so it is ready for a registration from any source file, whatever
    // order their initialisers run in.
    static std::map<std::string, GroupRegistrar> groups;
    return groups;
}

}  // namespace

// Messages go to stderr, which leaves standard output to rows and other data that may be piped on.
void Say(const char* command, const std::string& text) {
    std::fprintf(stderr, "qel-cli %s: %s\n", command, text.c_str());
}

bool AddCommandGroup(const char* name, GroupRegistrar registrar) {
    // A second group with the same name replaces the first.
    Groups()[name] = registrar;
    // The result carries no information; it lets a registration be written as the initialiser of a
    // constant.
    return true;
}

}  // namespace cli

int main(int argc, char** argv) {
    CLI::App app{"Measurements and output commands for the QEL acquisition box, without a window.",
                 "qel-cli"};
    app.set_version_flag("--version", std::string("qel-cli ") + qel::kVersion);
    app.require_subcommand(1);
    // Global options may also follow the subcommand's own.
    app.fallthrough();

    cli::GlobalOptions globals;
    app.add_flag("--sim-fast", globals.simFast,
                 "The simulated box behind --port SIM answers at once: no sampling time and no line "
                 "pacing (for tests and demonstrations)");

    app.add_option("--sim-dut", globals.simDut,
                   "The simulated box behind --port SIM puts a device under test between its sine generator "
                   "and input 5: lowpass:FC, highpass:FC, lowpass2:F0:Q, bandpass:F0:Q or delay:SECONDS "
                   "(as qel-boxsim --dut)")
        ->type_name("SPEC")
        ->check([](const std::string& text) {
            // The check only validates while the line is parsed: an empty string accepts the
            // value, any other text is the error shown. The parsed spec is thrown away and built
            // again once parsing has succeeded.
            sim::DutSpec spec;
            std::string error;
            return sim::ParseDut(text, spec, error) ? std::string() : error;
        });
    app.add_option("--sim-skew", globals.simSkew,
                   "The simulated box behind --port SIM samples its second channel SECONDS after the first "
                   "(as qel-boxsim --skew)")
        ->type_name("SECONDS")
        ->check([](const std::string& text) {
            double seconds = 0.0;
            return sim::ParseSkew(text, seconds)
                       ? std::string()
                       : "the skew must be a number of seconds between -1 and 1";
        });

    app.add_option("--trace", globals.traceFile,
                   "Write every byte on the wire to FILE, one line each: direction ('>' to the box, '<' from "
                   "it), the byte in hex and the seconds since the start, as qel-boxsim --trace does")
        ->type_name("FILE");

    cli::Action selected;
    // Subcommands must exist before the line is parsed. The map yields them sorted by name, so
    // their order does not depend on which file was initialised first.
    for (const auto& [name, registrar] : cli::Groups()) registrar(app, selected);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help ends here with 0; every refusal of the command line is a usage error.
        return app.exit(error) == 0 ? cli::kExitOk : cli::kExitUsage;
    }

    // Set up after parsing, when the options are known, and before the command runs and may open
    // the simulated port.
    sim::Options simOptions;
    simOptions.fast = globals.simFast;
    simOptions.skewSeconds = globals.simSkew;
    // The result is not tested, since the option's check has already accepted the same text.
    if (std::string error; !globals.simDut.empty()) sim::ParseDut(globals.simDut, simOptions.dut, error);
    sim::InstallSimulatedPort(simOptions);
    // Calling an empty action would throw.
    if (!selected) return cli::kExitUsage;
    // Started before the command so that the trace covers its first bytes. If the file can't be
    // written, the command does not run.
    if (!globals.traceFile.empty()) {
        std::string error;
        if (!wire_trace::Start(globals.traceFile, error)) {
            std::fprintf(stderr, "qel-cli: can't write the trace: %s\n", error.c_str());
            return cli::kExitFailure;
        }
    }
    // The status is kept so that the trace can be stopped before the program returns it.
    const int status = selected(globals);
    wire_trace::Stop();
    return status;
}
