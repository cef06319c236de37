#pragma once
// How qel-cli's subcommand groups join the command line. Each cli_<group>.cpp registers
// itself while the program starts:
//
//     namespace {
//     void Register(CLI::App& app, cli::Action& selected) {
//         CLI::App* sub = app.add_subcommand("relays", "Set the box's relays");
//         auto options = std::make_shared<RelayOptions>();
//         sub->add_option("--port", options->port, "...");
//         sub->callback([&selected, options] {
//             selected = [options](const cli::GlobalOptions&) { return RunRelays(*options); };
//         });
//     }
//     const bool kRegistered = cli::AddCommandGroup("relays", &Register);
//     }  // namespace
//
// A subcommand's callback does no work itself: it stores what to do in `selected`, and main()
// runs that once the whole command line has been parsed, the global options are known and
// the simulated box behind "SIM" has been set up.
#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>

#include "engine/run_control.h"
#include "analysis/spectrum_units.h"
#include "display/export_rows.h"

namespace cli {

// Exit statuses shared by every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;        // anything else (a file not written, no memory)
inline constexpr int kExitUsage = 2;          // bad values on the command line; nothing was sent
inline constexpr int kExitPortFailed = 3;     // the port could not be opened
inline constexpr int kExitLinkFailed = 4;     // the box stopped answering
inline constexpr int kExitInterrupted = 130;  // SIGINT: the command ended cleanly, nothing written

// Options of the program as a whole.
struct GlobalOptions {
    bool simFast = false;  // the simulated box answers at once (no sampling time, no pacing)
    std::string traceFile;  // --trace: every byte on the wire, each way, with a time stamp
    std::string simDut;      // --sim-dut: the simulated box's device under test ("" for none)
    double simSkew = 0.0;    // --sim-skew: its second channel's lag behind the first (s)
};

using Action = std::function<int(const GlobalOptions&)>;
using GroupRegistrar = void (*)(CLI::App& app, Action& selected);

// Called during static initialisation; groups are added to the app in the order of their
// names, so the help lists them the same way on every build. Always true.
bool AddCommandGroup(const char* name, GroupRegistrar registrar);

// Additions to `measure` that live in other files, e.g. a picture of the measurement.
struct MeasureReport {
    bool spectrum = false;  // --mode spectrum
    bool quiet = false;     // --quiet
    SpectrumUnit units = SpectrumUnit::kPowerDensity;  // --units: of spectrum rows and pictures
    bool statistics = false;  // --stats: measurements on standard output, the rows only to --output
    std::string mode = "time";  // --mode as given: time, spectrum, transfer, coherence, xy
};
struct MeasureExtension {
    // Adds the extension's options to the measure subcommand.
    std::function<void(CLI::App& measure)> addOptions;
    // Runs after a complete run, with the block published in theRecord and before the rows
    // are written. A status other than kExitOk ends measure with it and no rows are written.
    std::function<int(const MeasureReport&)> afterRun;
    // Runs once the options are checked and before anything is sent: adds the extension's run
    // parameters to the request.
    std::function<void(RunRequest& request)> beforeRun;
};
// Called during static initialisation. Always true.
bool AddMeasureExtension(MeasureExtension extension);

// A check that measure runs once its options are checked and before anything is sent to the
// box, so that an output that cannot be written is refused before a run of minutes. A status
// other than kExitOk ends measure with it. Called during static initialisation; always true.
bool AddMeasurePreflight(std::function<int()> check);

// Writes the rows of the measurement in theRecord as measure does (TAB-separated text with
// the locale's separator, or CSV) to `output`, "-" for standard output. kExitOk or
// kExitFailure after a message that starts with `command`.
int WriteRecordRows(const char* command, bool spectrum, bool csv, const std::string& output,
                    SpectrumUnit units = SpectrumUnit::kPowerDensity);
// The same for any kind of rows (transfer function and coherence rows among them).
int WriteRecordRowsOfKind(const char* command, RowKind kind, bool csv, const std::string& output,
                          SpectrumUnit units = SpectrumUnit::kPowerDensity);
// The rows of a --mode: time and xy give time rows; nothing for an unknown mode.
std::optional<RowKind> RowKindOfMode(const std::string& mode);

// A message on standard error, after the program's and the subcommand's names:
// "qel-cli measure: text".
void Say(const char* command, const std::string& text);

// Whether `output` ("-" for standard output) can be created: its directory exists and is
// writable, and it is not a directory. Says why not, after `command`.
bool OutputWritable(const char* command, const std::string& output);

// Log files (cli_log.cpp). ExportLogRows writes a log's rows (CSV with a header, or TSV with the
// locale's separator) to `output`; InfoLog says what a log holds. Each returns -1 when `file`
// is no log file (and `required` is false), else the exit status.
int ExportLogRows(const std::string& file, bool csv, const std::string& output, bool required);
int InfoLog(const std::string& file);

// Frequency-response files (cli_sweep.cpp), read by OpenResponseFile's child. ExportSweepRows
// writes a sweep's rows exactly as `sweep` wrote them (TSV with the locale's separator, or CSV
// with a header) to `output`, and refuses a --mode (`modeGiven`: a sweep has one kind of rows);
// InfoSweep says what a sweep file holds. Each returns -1 when `file` is no frequency-response
// file, else the exit status.
int ExportSweepRows(const std::string& file, bool csv, const std::string& output, bool modeGiven);
int InfoSweep(const std::string& file);

// Text from a file as it may reach a terminal (cli_files.cpp): control characters and bytes
// that are not UTF-8 become \xNN escapes and a backslash is doubled.
std::string Printable(const std::string& text);

}  // namespace cli
