// Measurement files in qel-cli: measure --save FILE.qel, export FILE.qel (its rows, as measure
// would have written them) and info FILE.qel (what it holds).
#include <cstdio>
#include <memory>
#include <string>

#include "analysis/window.h"
#include "cli/cli_commands.h"
#include "display/cross_rows.h"
#include "display/shown_measurement.h"
#include "engine/measurement_data.h"
#include "engine/measurement_record.h"
#include "engine/spectrum_averaging.h"
#include "storage/measurement_file.h"

namespace cli {
namespace {

// ---- measure --save ------------------------------------------------------------------------

std::string& SavePath() {
    // A local static is built on first use, so it exists whenever another file's static
    // initialisation leads here. The --save option writes it; the two functions below read it.
    static std::string path;
    return path;
}

// The preflight of --save: passes when the option is absent and otherwise refuses a bad target
// before the run.
int CheckSavePath() {
    if (SavePath().empty()) return kExitOk;
    if (SavePath() == "-") {
        Say("measure", "--save needs a file name; a measurement file does not go to standard output");
        return kExitUsage;
    }
    // OutputWritable has already said why not, so no message is added.
    return OutputWritable("measure", SavePath()) ? kExitOk : kExitUsage;
}

// Takes the block out of theRecord and writes it to the --save file. A failure here ends measure
// before its rows are written, so an exit status of 0 means that the file was saved too.
int SaveAfterRun(const MeasureReport&) {
    if (SavePath().empty()) return kExitOk;
    MeasurementData data;
    if (!TakeMeasurement(theRecord, data)) {
        Say("measure", "the run published no block; nothing saved");
        return kExitFailure;
    }
    std::string reason;
    if (!SaveMeasurementFile(SavePath(), data, reason)) {
        Say("measure", "can't write " + SavePath() + ": " + reason);
        return kExitFailure;
    }
    return kExitOk;
}

// The constant only gives the call a place to run during static initialisation. The last member is
// null because saving adds nothing to the run request.
[[maybe_unused]] const bool kSaveRegistered = AddMeasureExtension(MeasureExtension{
    [](CLI::App& measure) {
        // CLI11 keeps a reference to the string and fills it while parsing, so it has to outlive
        // this function.
        measure.add_option("--save", SavePath(),
                           "Also keep the measurement in this file (.qel, HDF5), as File > Save does");
    },
    &SaveAfterRun, nullptr});
[[maybe_unused]] const bool kSaveChecked = AddMeasurePreflight(&CheckSavePath);

// ---- opening a file ------------------------------------------------------------------------

// Loads `path` into `data`; kExitOk, or kExitFailure after saying why.
int Open(const char* command, const std::string& path, MeasurementData& data, MeasurementFileInfo& info) {
    std::string reason;
    // Loaded and Empty return at once; only Failed goes on to the message below, which prints
    // `reason`. An empty document counts as a failure because there is nothing to export or
    // describe.
    switch (OpenMeasurementFile(path, data, &info, reason)) {
        case OpenOutcome::Loaded:
            return kExitOk;
        case OpenOutcome::Empty:
            Say(command, path + " holds no measurement (an empty document)");
            return kExitFailure;
        case OpenOutcome::Failed:
            break;
    }
    Say(command, "can't open " + path + ": " + reason);
    return kExitFailure;
}

// ---- export --------------------------------------------------------------------------------

struct ExportOptions {
    std::string file;
    std::string mode = "time";
    std::string format = "tsv";
    std::string output = "-";
    // Passed on as `required`: a file that is no log then ends the command instead of being tried
    // as a sweep or a measurement.
    bool log = false;
    bool modeGiven = false;  // --mode on the command line, not its default
};

// Checks the options first, then tries the file as a log, as a sweep and last as a measurement.
int RunExport(const ExportOptions& options) {
    // Both time and xy give time rows, so the kind alone cannot tell them apart; the xy check
    // below looks at the mode's text again.
    const std::optional<RowKind> kind = RowKindOfMode(options.mode);
    if (!kind) {
        Say("export", "--mode must be time, spectrum, transfer, coherence or xy, not \"" + options.mode + "\"");
        return kExitUsage;
    }
    if (options.format != "tsv" && options.format != "csv") {
        Say("export", "--format must be tsv or csv, not \"" + options.format + "\"");
        return kExitUsage;
    }
    if (!OutputWritable("export", options.output)) return kExitUsage;
    // A status of -1 means "not this kind of file" and lets the next reader try. Zero or more is
    // final, failures included, so a damaged log is not tried again as something else.
    if (const int status = ExportLogRows(options.file, options.format == "csv", options.output, options.log); status >= 0)
        return status;
    // Takes modeGiven and not the mode, since "time" may be just the default.
    if (const int status = ExportSweepRows(options.file, options.format == "csv", options.output, options.modeGiven);
        status >= 0)
        return status;
    MeasurementData data;
    MeasurementFileInfo info;
    if (const int status = Open("export", options.file, data, info); status != kExitOk) return status;
    // Through the record, as after a run, so the rows are made by exactly the code that made
    // measure's. No run is active in this program.
    std::string reason;
    // From here on theRecord holds the file's data, which both ShownMeasurement and the row writer
    // depend on.
    if (!PutMeasurement(data, theRecord, reason)) {
        Say("export", "can't use " + options.file + ": " + reason);
        return kExitFailure;
    }
    if (*kind == RowKind::Transfer || *kind == RowKind::Coherence || options.mode == "xy") {
        // What the view would say instead of the picture: no rows that mean nothing.
        const std::string why = options.mode == "xy" ? (data.TwoChannels() ? "" : "needs both channels")
                                                      : CrossModeProblem(ShownMeasurement(), *kind);
        // An empty text means that the rows can be made. Otherwise the command ends before the
        // output is written.
        if (!why.empty()) {
            Say("export", "--mode " + options.mode + ": " + why);
            return kExitUsage;
        }
    }
    return WriteRecordRowsOfKind("export", *kind, options.format == "csv", options.output);
}

// ---- info ----------------------------------------------------------------------------------

std::string Inputs(const MeasurementData& data) {
    if (data.TwoChannels()) return "inputs " + std::to_string(data.input1) + " and " + std::to_string(data.input2);
    // An input number of 0 marks an unused channel: input1 = 0 with input2 = 5 gives "input 5".
    return "input " + std::to_string(data.input1 != 0 ? data.input1 : data.input2);
}

// The status is a set of bits, tested in order of weight: a failed link hides a stop, and a stop
// hides an overrange. STATUS_RUNNING together with STATUS_OVERRANGE reads "complete, overrange",
// STATUS_RUNNING alone "complete".
std::string StatusText(int status) {
    if (status & STATUS_LINK_FAILED) return "the box stopped answering; the last complete block is kept";
    if (status & STATUS_STOPPED) return "stopped; the last complete block is kept";
    if (status & STATUS_OVERRANGE) return "complete, overrange";
    if (status & STATUS_RUNNING) return "complete";
    return "unknown";
}

// Returns a copy, so a c_str() taken from it inside a printf call stays valid until that call is
// over.
std::string Or(const std::string& text, const char* otherwise) { return text.empty() ? otherwise : text; }

// Tries the readers in the same order as RunExport, but without requiring any kind of file.
int RunInfo(const std::string& file) {
    if (const int status = InfoLog(file); status >= 0) return status;
    if (const int status = InfoSweep(file); status >= 0) return status;
    MeasurementData data;
    MeasurementFileInfo info;
    if (const int status = Open("info", file, data, info); status != kExitOk) return status;
    // The version and, further down, the port are free text from the file, so they pass through
    // Printable before they reach the terminal.
    std::printf("%s: QEL measurement, format_version %d, written by QEL %s on %s\n", file.c_str(), info.formatVersion,
                Or(Printable(info.programVersion), "?").c_str(), Or(IsoTimeUtc(info.created), "an unknown date").c_str());
    // The cast keeps the division from being done in integers: 4096 samples at 100000 samples/s
    // print as 0.04096 s, not 0.
    std::printf("run: %d samples per block at %d samples/s (%g s), %s\n", data.samplesPerBlock, data.rate,
                static_cast<double>(data.samplesPerBlock) / data.rate, Inputs(data).c_str());
    std::printf("blocks: %d averaged of %d requested; status %d (%s)\n", data.averagesDone, data.averagesRequested,
                data.status, StatusText(data.status).c_str());
    // Initialised so that both have a defined value whatever the conversions make of the file's
    // numbers.
    WindowKind window = WindowKind::kRectangular;
    AveragingMode averaging = AveragingMode::kLinear;
    WindowFromInt(data.window, window);
    AveragingFromInt(data.averaging, averaging);
    std::printf("spectra: %s window, %s averaging\n", WindowKey(window), AveragingKey(averaging));
    std::printf("port: %s; started %s, finished %s\n", Or(Printable(data.port), "?").c_str(),
                Or(IsoTimeUtc(data.started), "?").c_str(), Or(IsoTimeUtc(data.finished), "?").c_str());
    // The sizes are worked out from the block length, not read from the datasets: 1024 samples
    // give time [1024] and frequency [512].
    std::printf("datasets: time [%d], frequency [%d], channel1/volts [%d], channel1/spectrum [%d]%s\n",
                data.samplesPerBlock, data.samplesPerBlock / 2, data.samplesPerBlock, data.samplesPerBlock / 2,
                data.TwoChannels() ? ", channel2 likewise" : "");
    return kExitOk;
}

void RegisterFiles(CLI::App& app, Action& selected) {
    CLI::App* exportCmd = app.add_subcommand(
        "export", "Write the rows of a saved measurement (.qel) exactly as measure writes them, or as CSV; of a saved "
        "sweep as sweep writes them; of a log one per block");
    // Shared because CLI11 writes into it after this function has returned, and the stored action
    // reads it later still. The callback and the action each hold a pointer to it.
    auto options = std::make_shared<ExportOptions>();
    exportCmd->add_option("file", options->file, "Measurement, sweep or log file (.qel)")->required();
    exportCmd->add_option("--mode", options->mode,
                          "time: rows of time and samples; spectrum: frequency and power; transfer, coherence "
                          "and xy as measure writes them (a file without a cross-spectrum has no transfer or "
                          "coherence rows; a sweep has one kind of rows and takes no --mode)")
        ->capture_default_str();
    exportCmd
        ->add_option("--format", options->format,
                     "tsv: the Export command's text rows; csv: comma-separated with a header naming units")
        ->capture_default_str();
    exportCmd->add_option("--output", options->output, "File to write, or - for standard output")
        ->capture_default_str();
    exportCmd->add_flag("--log", options->log,
                        "The file is a log (qel-cli log): write its rows, one per block, with a header (a log "
                        "file is recognised without it too)");
    exportCmd->callback([&selected, options, exportCmd] {
        // Can only be asked in the callback, once the command line has been parsed.
        options->modeGiven = exportCmd->count("--mode") > 0;
        selected = [options](const GlobalOptions&) { return RunExport(*options); };
    });

    CLI::App* infoCmd = app.add_subcommand("info", "Say what a saved measurement, sweep or log (.qel) holds");
    // Shared for the same reason as the export options.
    auto file = std::make_shared<std::string>();
    infoCmd->add_option("file", *file, "Measurement, sweep or log file (.qel)")->required();
    infoCmd->callback([&selected, file] {
        selected = [file](const GlobalOptions&) { return RunInfo(*file); };
    });
}

[[maybe_unused]] const bool kFilesRegistered = AddCommandGroup("files", &RegisterFiles);

}  // namespace

// Text from a file as it may reach a terminal: control characters (C0, DEL, and C1 whether
// as UTF-8 or as a stray byte) and bytes that are not UTF-8 become \xNN escapes, and a
// backslash is doubled, so a file cannot move the cursor, forge a line or change colours.
std::string Printable(const std::string& text) {
    std::string out;
    // Writes one byte as two hex digits, high half first: 0x1b becomes \x1b.
    const auto escape = [&out](unsigned char byte) {
        static const char digits[] = "0123456789abcdef";
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 15];
    };
    // No step in the loop header: each branch moves i on by the bytes it used, one or a whole
    // sequence.
    for (std::size_t i = 0; i < text.size();) {
        // Plain char may be signed, and a byte from 0x80 up would then be negative and pass for a
        // control character.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            escape(c);
            ++i;
        } else if (c == '\\') {
            // Doubling keeps the escapes unambiguous: a file that really contains the four
            // characters \x1b shows them as \\x1b.
            out += "\\\\";
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            // A whole UTF-8 sequence of a printable character is kept; anything else escaped.
            const std::size_t length = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
            // The length is compared with what is left of the text before the loop reads the
            // following bytes, so a sequence cut off at the end is not whole.
            bool whole = length > 0 && i + length <= text.size();
            for (std::size_t k = 1; whole && k < length; ++k)
                whole = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
            // U+0080 to U+009F are encoded as c2 80 to c2 9f. If c2 is the last byte, text[i + 1]
            // is the terminating NUL, which may be read, and `whole` is already false.
            const bool c1 = length == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0;
            if (!whole || c1) {
                // Escapes the first byte only and looks at the next one afresh. So c2 9b becomes
                // \xc2\x9b, while an e2 followed by the letter A becomes \xe2 and the A is kept.
                escape(c);
                ++i;
                continue;
            }
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

}  // namespace cli
