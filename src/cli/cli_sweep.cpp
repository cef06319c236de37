// qel-cli sweep: a frequency response with the box's own generator, point by point, then the
// rows of Export; or, with --through, a through calibration saved for later sweeps.
#include <unistd.h>

#include <array>
#include <chrono>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/cli_sweep.h"
#include "display/export_rows.h"
#include "engine/run_control.h"
#include "platform/user_file.h"
#include "response/sweep_record.h"
#include "response/sweep_runner.h"
#include "storage/measurement_file.h"
#include "storage/response_file.h"

namespace cli {
namespace {

using namespace response;

// Runs a frequency sweep from the command line and reads saved sweeps back for export and info.
// RegisterSweep binds the options to one SweepOptions and leaves an action that calls RunSweep.
// That checks and plans the request, measures through a SweepRunner and gathers settings, times
// and points in a SweepRecord, which WriteResults turns into rows, file and pictures. During the
// run a signal handler reaches the runner through g_runner. ExportSweepRows and InfoSweep load the
// same record through OpenSweep and share the row and feature text with the sweep.
struct SweepOptions {
    std::string port = "SIM";
    double start = 0.0, stop = 0.0;
    // 0 means not given; RunSweep wants exactly one of the two to be positive.
    int points = 0, perDecade = 0;
    bool linear = false;
    double amplitude = 1.0, offset = 0.0;
    // A negative value stands for the automatic wait, which InfoSweep spells out; 0 is a real
    // setting and means no wait.
    double settle = -1.0;
    int cycles = 8, averages = 1;
    int refInput = 1, input = 5;
    std::string calibration;
    bool through = false;
    std::string output = "-";
    std::string format = "tsv";
    SweepPictureOptions pictures;
    std::string save;
    bool quiet = false;
};

// The runner of the sweep in progress, for the signal handler: a Stop is one lock-free store
// and RequestStop's write, both safe in a handler. The signal's number is kept for the status.
std::atomic<SweepRunner*> g_runner{nullptr};
// Stays 0 until a signal arrives, so RunSweep can tell a stop by signal from another stop.
volatile std::sig_atomic_t g_sweepInterrupted = 0;

extern "C" void OnSweepInterrupt(int signal) {
    // The number is stored before the stop is asked for, so it is already there when Run returns
    // because of it.
    g_sweepInterrupted = signal;
    if (SweepRunner* runner = g_runner.load()) runner->Stop();
}

// Holds the handlers for the length of one scope and puts the earlier ones back on the way out,
// also when the run throws.
class SweepInterruptHandler {
public:
    SweepInterruptHandler() {
        struct sigaction action {};
        action.sa_handler = &OnSweepInterrupt;
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND restores the default action once a signal has been caught: the first Ctrl-C
        // asks for an orderly stop, a second one ends the process even if the sweep hangs.
        action.sa_flags = SA_RESETHAND;
        for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &m_previous[i]);
    }
    ~SweepInterruptHandler() {
        for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &m_previous[i], nullptr);
    }
    // A copy would restore the saved handlers a second time, possibly over newer ones.
    SweepInterruptHandler(const SweepInterruptHandler&) = delete;
    SweepInterruptHandler& operator=(const SweepInterruptHandler&) = delete;

private:
    static constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
    // Entry i is the earlier action of kSignals[i]; the destructor relies on the same order.
    std::array<struct sigaction, kSignals.size()> m_previous{};
};

// A duration for the notes on standard error. Below a minute it keeps one decimal, 12.34 giving
// "12.3 s"; from 60 on the fraction is cut off, so 125.7 becomes 125 and prints as "2 min 05 s".
std::string Seconds(double seconds) {
    char text[32];
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    else
        std::snprintf(text, sizeof text, "%d min %02d s", static_cast<int>(seconds) / 60, static_cast<int>(seconds) % 60);
    return text;
}

// Sends finished text to standard output for "-" and to a file otherwise. A failure is reported
// here under the name of the command, so callers just turn false into an exit status.
bool WriteText(const char* command, const std::string& output, const std::string& text) {
    if (output == "-") {
        // The flush is part of the test because stdout is buffered: a full disk or closed pipe may
        // not show until the bytes really leave.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            Say(command, std::string("can't write the rows: ") + std::strerror(errno));
            return false;
        }
        return true;
    }
    const UserFileResult written = WriteUserFile(output, [&](int fd) { return WriteAllBytes(fd, text.data(), text.size()); });
    if (!written.ok) Say(command, written.message);
    return written.ok;
}

// The rows of a sweep, for `sweep` and for `export` of its file alike.
std::string RowsText(const std::vector<ResponsePoint>& points, bool csv) {
    return ResponseRows(points, csv ? ResponseRowFormat::Csv : ResponseRowFormat::Text, LocaleDecimalSeparator());
}

// The peak and the -3 dB (half-power) frequencies in words, as `sweep` notes them and `info`
// repeats them; nothing for a sweep without them.
std::vector<std::string> FeatureLines(const std::vector<ResponsePoint>& points) {
    std::vector<std::string> lines;
    const SweepFeatures f = FindFeatures(points);
    char text[200];
    if (f.hasPeak) {
        std::snprintf(text, sizeof text, "peak %.6g Hz, %.4f dB", f.peakHz, f.peakDb);
        lines.emplace_back(text);
    }
    // Either edge may be missing, as when the sweep ends before the gain has fallen far enough.
    // With both, the line reads like "-3 dB (half power) at 950 Hz 1050 Hz".
    if (f.hasLower || f.hasUpper) {
        std::string half = "-3 dB (half power) at";
        // The comma operator keeps the append under the same condition; without it the old
        // contents of text would be added for a missing edge.
        if (f.hasLower) std::snprintf(text, sizeof text, " %.6g Hz", f.lowerHz), half += text;
        if (f.hasUpper) std::snprintf(text, sizeof text, " %.6g Hz", f.upperHz), half += text;
        lines.push_back(half);
    }
    return lines;
}

// What the sweep leaves behind, written whatever its outcome once it has points: the rows,
// the pictures and the file. false when any of them could not be written.
bool WriteResults(const SweepOptions& options, const SweepRecord& record) {
    bool ok = true;
    // A through calibration saved to a file prints no rows unless --output names a file for them:
    // "--through --save cal.qel" leaves standard output empty, and adding "--output rows.tsv"
    // writes both.
    if (!options.through || options.output != "-" || options.save.empty()) {
        // Each output is tried even if an earlier one failed, so one bad path doesn't cost the
        // others; ok remembers the failure.
        ok = WriteText("sweep", options.output, RowsText(record.points, options.format == "csv")) && ok;
    }
    if (!options.save.empty()) {
        std::string reason;
        if (!SaveResponseFile(options.save, ToFileData(record), reason)) {
            Say("sweep", "can't write " + options.save + ": " + reason);
            ok = false;
        }
    }
    if (!options.pictures.png.empty() || !options.pictures.pdf.empty()) {
        std::string reason;
        if (!WriteSweepPictures(options.pictures, record, reason)) {
            Say("sweep", reason);
            ok = false;
        }
    }
    return ok;
}

// Takes a sweep from options to exit status. Everything that can be refused is refused before the
// runner starts, with kExitUsage, so that a long measurement isn't lost to a bad option. After the
// run the partial results of a stopped or failed sweep are treated like complete ones.
int RunSweep(const SweepOptions& options) {
    SweepSettings s;
    s.start = options.start;
    s.stop = options.stop;
    // A negative count becomes 0, the value for not given.
    s.points = options.points > 0 ? options.points : 0;
    s.perDecade = options.perDecade;
    s.linear = options.linear;
    s.amplitude = options.amplitude;
    s.offset = options.offset;
    s.settle = options.settle;
    s.cycles = options.cycles;
    s.averages = options.averages;
    s.refInput = options.refInput;
    s.responseInput = options.input;
    if (options.points > 0 && options.perDecade > 0) {
        Say("sweep", "give either --points or --per-decade, not both");
        return kExitUsage;
    }
    if (options.points <= 0 && options.perDecade <= 0) {
        Say("sweep", "--points N or --per-decade N is needed");
        return kExitUsage;
    }
    // Without a file the calibration would be gone when the command ends, and no later sweep could
    // load it.
    if (options.through && options.save.empty()) {
        Say("sweep", "--through makes a calibration: give --save FILE.qel to keep it");
        return kExitUsage;
    }
    if (options.through && !options.calibration.empty()) {
        Say("sweep", "a through calibration is measured without one: leave out --calibration");
        return kExitUsage;
    }
    if (options.format != "tsv" && options.format != "csv") {
        Say("sweep", "--format must be tsv or csv, not \"" + options.format + "\"");
        return kExitUsage;
    }
    SweepPlan plan;
    std::string error;
    // The plan also supplies the point count and the predicted time printed below, so it has to
    // exist before the notes.
    if (!PlanSweep(s, plan, error)) {
        Say("sweep", error);
        return kExitUsage;
    }
    Calibration calibration;
    // Loaded before the run, so an unusable file is found while nothing has been measured. Without
    // --calibration the default-constructed Calibration goes to the runner.
    if (!options.calibration.empty() && !LoadCalibration(options.calibration, calibration, error)) {
        Say("sweep", "can't use the calibration " + options.calibration + ": " + error);
        return kExitUsage;
    }
    for (const std::string* path : {&options.output, &options.save, &options.pictures.png, &options.pictures.pdf}) {
        // An option not given has no path to test, and "-" is standard output rather than a file.
        if (path->empty() || *path == "-") continue;
        if (!OutputWritable("sweep", *path)) return kExitUsage;
    }
    // A .qel document can't go to standard output, which may already carry the rows. The loop
    // above skips "-", so it has to be caught here.
    if (options.save == "-") {
        Say("sweep", "--save needs a file name");
        return kExitUsage;
    }

    // The progress line rewrites itself with terminal control codes, which would only clutter a
    // log, so it needs a terminal on standard error as well as no --quiet.
    const bool progress = !options.quiet && ::isatty(STDERR_FILENO) == 1;
    if (!options.quiet)
        Say("sweep", std::to_string(plan.points.size()) + " points, about " + Seconds(plan.seconds) + " (the line's limit " +
             Seconds(plan.lineSeconds) + ")");
    // What is known beforehand goes in now; finish time, points and outcome follow after the run.
    // The record keeps the calibration's path as given.
    SweepRecord record;
    record.settings = s;
    record.through = options.through;
    record.calibration = options.calibration;
    record.port = options.port;
    record.started = UtcSecondsNow();

    SweepRunner runner(plan, options.port, calibration);
    SweepOutcome outcome;
    // The elapsed time comes from the steady clock, so setting the system clock during the sweep
    // can't distort it; the start and finish stored in the record are wall-clock times.
    const auto began = std::chrono::steady_clock::now();
    {
        // The scope ends with the run, so while results are being written a signal has its earlier
        // effect again.
        SweepInterruptHandler interrupts;
        g_runner.store(&runner);
        outcome = runner.Run([&](std::size_t i) {
            if (!progress) return;
            char line[160];
            // The carriage return goes back to the start of the line and the escape sequence
            // clears what a longer previous text left behind. The index counts from 0, so i = 0
            // shows as "point 1".
            std::snprintf(line, sizeof line, "\rpoint %zu of %zu: %.6g Hz, %s left\033[K", i + 1, plan.points.size(),
                          plan.points[i].hertz, Seconds(runner.SecondsLeft()).c_str());
            std::fputs(line, stderr);
            std::fflush(stderr);
        });
        // Cleared while the runner still exists and before the handlers are put back: a signal in
        // between finds no runner and merely leaves its number.
        g_runner.store(nullptr);
    }
    // Wipes the last progress text so the next message starts on an empty line.
    if (progress) std::fputs("\r\033[K", stderr);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    record.finished = UtcSecondsNow();
    // Read whatever the outcome, so the points finished before a stop or failure are kept.
    record.points = runner.Points();
    if (!options.quiet) {
        char measured[48], predicted[48];
        std::snprintf(measured, sizeof measured, "%.2f s", took);
        std::snprintf(predicted, sizeof predicted, "%.2f s", plan.seconds);
        Say("sweep", std::to_string(record.points.size()) + " points in " + measured + " (predicted " + predicted + ")");
        for (const std::string& line : FeatureLines(record.points)) Say("sweep", line);
    }

    int status = kExitOk;
    switch (outcome.status) {
        case SweepStatus::Complete:
            record.outcome = "complete";
            break;
        case SweepStatus::Stopped:
            record.outcome = "stopped";
            // Follows the shell's convention of 128 plus the signal number: Ctrl-C, SIGINT being
            // 2, gives 130 and SIGTERM, 15, gives 143. A stop without a signal gets the general
            // code.
            status = g_sweepInterrupted ? 128 + g_sweepInterrupted : kExitInterrupted;
            break;
        case SweepStatus::PortFailed:
            record.outcome = "port failed";
            status = kExitPortFailed;
            break;
        case SweepStatus::LinkFailed:
            record.outcome = "link failed";
            status = kExitLinkFailed;
            break;
        case SweepStatus::Failed:
            record.outcome = "failed";
            status = kExitFailure;
            break;
    }
    const std::size_t done = record.points.size();
    // Says how the sweep ended and whether its points are kept. This is printed even with --quiet,
    // which silences the plan, the progress and the summary but not failures.
    if (status != kExitOk) {
        std::string message = outcome.message;
        if (outcome.status == SweepStatus::PortFailed) message += " " + options.port;
        if (outcome.status == SweepStatus::Stopped) message = "interrupted";
        Say("sweep", message + (done > 0 ? "; the " + std::to_string(done) + " points measured are written"
                                 : "; nothing written"));
        if (!outcome.detail.empty()) Say("sweep", outcome.detail);
    }
    int overranges = 0, lows = 0;
    // Each comparison adds 1 or 0. A point carrying both flags counts in both totals.
    for (const ResponsePoint& p : record.points) {
        overranges += (p.flags & kFlagOverrange) != 0;
        lows += (p.flags & kFlagLowSignal) != 0;
    }
    if (overranges > 0) Say("sweep", "overrange at " + std::to_string(overranges) + " points (flag 1)");
    if (lows > 0 && !options.quiet) Say("sweep", "signal too small to trust at " + std::to_string(lows) + " points (flag 2)");
    // With no points no file is created or replaced, so an existing result at that path survives a
    // failed start.
    if (done == 0) return status;
    // A write failure shows in the status only if the sweep itself went well; an interrupted sweep
    // still returns 130 when its file can't be written.
    if (!WriteResults(options, record) && status == kExitOk) status = kExitFailure;
    return status;
}

void RegisterSweep(CLI::App& app, Action& selected) {
    CLI::App* sub = app.add_subcommand(
        "sweep", "Measure a frequency response with the box's sine generator (stepped sine), or a through calibration");
    // CLI11 keeps references to these fields and fills them while parsing, after this function has
    // returned. The shared pointer captured by the callback keeps them alive until then and on
    // into the run.
    auto o = std::make_shared<SweepOptions>();
    sub->add_option("--port", o->port, "Serial port: COMn, a /dev path or SIM (the simulated box)")->type_name("NAME");
    sub->add_option("--start", o->start, "First frequency (Hz)")->required()->type_name("F");
    sub->add_option("--stop", o->stop, "Last frequency (Hz)")->required()->type_name("F");
    sub->add_option("--points", o->points, "Points in total")->type_name("N");
    sub->add_option("--per-decade", o->perDecade, "Points per decade (logarithmic sweeps)")->type_name("N");
    sub->add_flag("--linear", o->linear, "Linear frequency steps instead of logarithmic ones");
    sub->add_option("--amplitude", o->amplitude, "Generator amplitude setting (V, default 1)")->type_name("V");
    sub->add_option("--offset", o->offset, "Generator offset, DAC4 (V, default 0)")->type_name("V");
    sub->add_option("--settle", o->settle,
                    "Wait after each frequency change (s; default the larger of 10 ms and 5 periods)")
        ->type_name("S");
    sub->add_option("--cycles", o->cycles, "Whole periods in every block, at least (default 8)")->type_name("C");
    sub->add_option("--averages", o->averages, "Blocks per point (default 1)")->type_name("B");
    sub->add_option("--ref-input", o->refInput, "Reference input, on the generator (1..4, default 1)")->type_name("1..4");
    sub->add_option("--input", o->input, "Response input, the device's output (5..8, default 5)")->type_name("5..8");
    sub->add_option("--calibration", o->calibration, "Divide out a through calibration saved with --through")
        ->type_name("FILE.qel");
    sub->add_flag("--through", o->through,
                  "Measure a through calibration (both inputs on the generator) and save it with --save");
    sub->add_option("--output", o->output, "Rows to FILE, - for standard output (default)")->type_name("FILE|-");
    sub->add_option("--format", o->format, "tsv (the Export command's rows, default) or csv (with a header)")
        ->type_name("tsv|csv");
    sub->add_option("--png", o->pictures.png, "Also draw the gain and phase charts into a PNG picture")->type_name("FILE");
    sub->add_option("--pdf", o->pictures.pdf, "Also print the charts onto an A4 page of a PDF file")->type_name("FILE");
    sub->add_option("--save", o->save, "Also keep the sweep in a .qel file")->type_name("FILE.qel");
    sub->add_flag("--quiet", o->quiet, "No plan and no progress on standard error");
    // Parsing just picks the action; the caller runs it later, once the global options are known
    // too. selected is captured by reference and so must outlive the parse.
    sub->callback([&selected, o] {
        selected = [o](const GlobalOptions&) { return RunSweep(*o); };
    });
}

// Runs during static initialization, so linking this source in is enough to add the command.
[[maybe_unused]] const bool kSweepRegistered = AddCommandGroup("sweep", &RegisterSweep);

// A sweep file for export or info: -1 when `file` is no frequency-response file (the other
// readers' messages then say what it is), kExitFailure after saying why it cannot be read.
int OpenSweep(const char* command, const std::string& file, SweepRecord& record, ResponseFileData& data) {
    if (!IsResponseFile(file)) return -1;
    std::string reason;
    if (!OpenResponseFile(file, data, reason)) {
        Say(command, "can't open " + file + ": " + reason);
        return kExitFailure;
    }
    record = FromFileData(data);
    return kExitOk;
}

// Six significant digits: 1234.5678 prints as "1234.57 Hz", and 1000000 as "1e+06 Hz".
std::string Hertz(double hertz) {
    char text[48];
    std::snprintf(text, sizeof text, "%.6g Hz", hertz);
    return text;
}

std::string Number(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

// Prints the rows of a saved sweep. The -1 of OpenSweep is passed on unchanged, which tells the
// caller to try the file as another kind of document.
int ExportSweepRows(const std::string& file, bool csv, const std::string& output, bool modeGiven) {
    SweepRecord record;
    ResponseFileData data;
    if (const int status = OpenSweep("export", file, record, data); status != kExitOk) return status;
    // Asked after the file is opened, because --mode is wrong only for a frequency response; other
    // documents have left with -1 by now.
    if (modeGiven) {
        Say("export", file + " is a frequency response, whose rows have no --mode: leave it out");
        return kExitUsage;
    }
    return WriteText("export", output, RowsText(record.points, csv)) ? kExitOk : kExitFailure;
}

// Describes a saved sweep on standard output, passing on -1 for other documents as the export
// does. Text fields from the file go through Printable before they are shown.
int InfoSweep(const std::string& file) {
    SweepRecord record;
    ResponseFileData data;
    if (const int status = OpenSweep("info", file, record, data); status != kExitOk) return status;
    // Returns a string by value; the temporary lives to the end of the printf statement, so its
    // c_str() can be used there but must not be kept.
    const auto orUnknown = [](const std::string& text, const char* otherwise) { return text.empty() ? otherwise : text; };
    const SweepSettings& s = record.settings;
    std::printf("%s: QEL frequency response, format_version %d, written by QEL %s on %s\n", file.c_str(),
                data.formatVersion, orUnknown(Printable(data.programVersion), "?").c_str(),
                orUnknown(IsoTimeUtc(data.created), "an unknown date").c_str());
    // A positive perDecade decides the wording, as RunSweep allows just one of the two: 20 per
    // decade reads "20 points per decade", otherwise the total is given.
    const std::string density = s.perDecade > 0 ? std::to_string(s.perDecade) + " points per decade"
                                                : std::to_string(s.points) + " points";
    std::printf("sweep: %s, %s to %s, %s, %s; outcome %s\n", record.through ? "through calibration" : "measurement",
                Hertz(s.start).c_str(), Hertz(s.stop).c_str(), density.c_str(), s.linear ? "linear" : "logarithmic",
                orUnknown(Printable(record.outcome), "?").c_str());
    const std::string settle = s.settle < 0 ? "automatic (the larger of 10 ms and 5 periods)" : Number(s.settle) + " s";
    std::printf("generator: amplitude %s V, offset %s V; settle %s; at least %d periods, %d block%s per point\n",
                Number(s.amplitude).c_str(), Number(s.offset).c_str(), settle.c_str(), s.cycles, s.averages,
                s.averages == 1 ? "" : "s");
    std::printf("inputs: reference %d, response %d; calibration %s\n", s.refInput, s.responseInput,
                orUnknown(Printable(record.calibration), "none").c_str());
    std::printf("port: %s; started %s, finished %s\n", orUnknown(Printable(record.port), "?").c_str(),
                orUnknown(IsoTimeUtc(record.started), "?").c_str(), orUnknown(IsoTimeUtc(record.finished), "?").c_str());
    int overranges = 0, lows = 0;
    for (const ResponsePoint& p : record.points) {
        overranges += (p.flags & kFlagOverrange) != 0;
        lows += (p.flags & kFlagLowSignal) != 0;
    }
    std::printf("points: %zu", record.points.size());
    // front() and back() are undefined on an empty vector, so a file without points shows a count
    // of 0 and no range.
    if (!record.points.empty())
        std::printf(", %s to %s", Hertz(record.points.front().hertz).c_str(), Hertz(record.points.back().hertz).c_str());
    std::printf("; %d overrange (flag 1), %d low signal (flag 2)\n", overranges, lows);
    for (const std::string& line : FeatureLines(record.points)) std::printf("%s\n", line.c_str());
    return kExitOk;
}

}  // namespace cli
