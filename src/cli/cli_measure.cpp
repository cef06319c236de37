// qel-cli measure: one run of the acquisition worker, then the rows of the Export command.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_commands.h"
#include "display/export_rows.h"
#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "engine/run_failure.h"
#include "engine/run_outcome.h"
#include "engine/run_values.h"
#include "engine/spectrum_averaging.h"
#include "engine/triggered_series.h"
#include "platform/user_file.h"

namespace cli {
namespace {

// Time between two looks at the running flag, and so also the longest delay, about 100 ms, before
// the end of the run is noticed.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// The command line as typed.
struct MeasureOptions {
    std::string port = "SIM";
    int samples = 1024;
    // Text, so that CheckOptions can quote what was typed and can clamp a number of any size.
    std::string rate = "20000";
    std::string ch1 = "1";
    std::string ch2 = "X";
    int averages = 1;
    std::string mode = "time";
    std::string output = "-";
    bool quiet = false;
    std::string units = "V2/Hz";
    bool stats = false;
};

// What the run uses, once every value has been checked.
struct MeasureSettings {
    // Extensions may still change this request after CheckOptions has filled it, so some
    // combinations are checked again in RunMeasure.
    RunRequest request;
    int averages = 1;
    bool spectrum = false;
    // The kind of row to write. It says less than the mode: time and xy both give Samples.
    RowKind rows = RowKind::Samples;
    SpectrumUnit units = SpectrumUnit::kPowerDensity;
};

// The hooks that add options to measure and act before or after its run. The list is created at
// first use, because entries may be added during static initialisation, before this file's own
// variables are ready.
std::vector<MeasureExtension>& Extensions() {
    static std::vector<MeasureExtension> extensions;
    return extensions;
}

// Checks that run after the options have been accepted and before the worker starts. Each returns
// an exit status, and the first that is not kExitOk ends the command with that status.
std::vector<std::function<int()>>& Preflights() {
    static std::vector<std::function<int()>> checks;
    return checks;
}

// Checks every value before anything is sent. An empty result means refused (the reason has
// been printed); a rate outside the box's range is clamped with a note, as the bar does.
std::optional<MeasureSettings> CheckOptions(const MeasureOptions& options) {
    MeasureSettings settings;
    // The checks and their words are the engine's, shared with the Python module.
    if (const std::string refusal = SamplesRefusal("--samples", options.samples); !refusal.empty()) {
        Say("measure", refusal);
        return std::nullopt;
    }
    if (const std::string refusal = AveragesRefusal("--averages", options.averages); !refusal.empty()) {
        Say("measure", refusal);
        return std::nullopt;
    }
    const auto channel1 = ParseChannelText(options.ch1, 1);
    // Tests whether the text was understood, not whether the channel is on: a channel switched off
    // is a present value of 0.
    if (!channel1) {
        Say("measure", ChannelRefusal("--ch1", 1, options.ch1));
        return std::nullopt;
    }
    const auto channel2 = ParseChannelText(options.ch2, 5);
    if (!channel2) {
        Say("measure", ChannelRefusal("--ch2", 5, options.ch2));
        return std::nullopt;
    }
    if (*channel1 == 0 && *channel2 == 0) {
        Say("measure", kNoChannelRefusal);
        return std::nullopt;
    }
    const auto kind = RowKindOfMode(options.mode);
    if (!kind) {
        Say("measure", "--mode must be time, spectrum, transfer, coherence or xy, not \"" + options.mode + "\"");
        return std::nullopt;
    }
    // These modes relate or plot one channel against the other, so one channel alone is not
    // enough, though it does for time and spectrum.
    const bool twoChannelMode = options.mode == "transfer" || options.mode == "coherence" || options.mode == "xy";
    if (twoChannelMode && (*channel1 == 0 || *channel2 == 0)) {
        Say("measure", "--mode " + options.mode + " needs both channels (--ch1 and --ch2)");
        return std::nullopt;
    }
    // From a single block the coherence comes out as 1 at every frequency, whatever the signals,
    // so the result would say nothing.
    if (options.mode == "coherence" && options.averages < 2) {
        Say("measure", "--mode coherence needs at least 2 averages");
        return std::nullopt;
    }
    // Writes the unit straight into the settings. That is harmless on a refusal, as the settings
    // are then not returned.
    if (!SpectrumUnitFromKey(options.units, settings.units)) {
        Say("measure", "--units must be V2/Hz, V/rtHz, dBV/rtHz or dBV, not \"" + options.units + "\"");
        return std::nullopt;
    }
    const auto rate = ParseWholeNumber(options.rate);
    if (!rate) {
        Say("measure", RateRefusal("--rate", options.rate));
        return std::nullopt;
    }
    const int clamped = ClampRate(*rate);
    // A clamped rate is no refusal. The user gets a note, and the run goes on with the changed
    // value.
    if (clamped != *rate) Say("measure", RateClampNote(options.rate, clamped));

    settings.request.samplesPerBlock = options.samples;
    settings.request.rate = clamped;
    // The first channel sits in the low byte and the second in the next one. Codes 1 and 2 give
    // 513, and RunMeasure takes them apart again with shifts and a mask.
    settings.request.channelCode = *channel1 | (*channel2 << 8);
    settings.request.portName = options.port;
    settings.averages = options.averages;
    settings.spectrum = options.mode == "spectrum";
    settings.rows = *kind;
    return settings;
}

// SIGINT (Ctrl-C), SIGTERM (kill, logging out) and SIGHUP (the terminal closed) ask the worker
// to stop; the run then ends as a Stop ends it, so the box is left idle and the port closed
// instead of being cut off in the middle of a block. A second signal ends the program at once
// (the handler resets itself). The number of the signal is kept for the exit status.
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int signal) {
    // Stored before the stop is asked for, so the number is there when Outcome looks at it. It is
    // not set back to 0, so it counts for the rest of the process.
    g_interrupted = signal;
    RequestStop();
}

// Keeps the handlers installed for as long as the object lives and then restores the earlier ones.
// RunWorker limits it to the time the worker runs, so afterwards, while the rows are written, a
// signal acts as it did before.
class InterruptHandler {
public:
    InterruptHandler() {
        struct sigaction action {};
        action.sa_handler = &OnInterrupt;
        sigemptyset(&action.sa_mask);
        // The first delivery asks for an orderly stop and restores that signal's default action,
        // so a repeat still works if the worker hangs.
        action.sa_flags = SA_RESETHAND;
        for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &m_previous[i]);
    }
    ~InterruptHandler() {
        for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &m_previous[i], nullptr);
    }
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

private:
    // Must come before m_previous, whose size depends on it; both are walked with the same index.
    static constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
    std::array<struct sigaction, kSignals.size()> m_previous{};
};

// "block 2 of 5: 37% read" on one line of a terminal, rewritten in place.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : m_enabled(enabled) {}
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // blocks 0: a continuous run, counted without an end ("block 12: sampling").
    void Show(int blocks) {
        if (!m_enabled) return;
        int done = 0;
        {
            // averagesDone is read under its lock, and the inner scope lets the lock go before
            // anything is written to the terminal, so slow output can't hold up another thread.
            CSingleLock lock(&spectrumLock, true);
            done = theRecord.averagesDone;
        }
        // The block in progress is one more than those finished. The minimum matters after the
        // last one: with 5 of 5 done the line stays at block 5 and does not show 6. A continuous
        // run has no such ceiling.
        const int block = blocks > 0 ? std::min(done + 1, blocks) : done + 1;
        char of[24] = "";
        if (blocks > 0) std::snprintf(of, sizeof of, " of %d", blocks);
        const int acquired = theRecord.samplesAcquired.load();
        // At least 1, so the percentage never divides by zero if no block size has been set.
        const int n = std::max(theRecord.samplesPerBlock, 1);
        char line[80];
        // No samples have arrived yet, so the line says sampling instead of 0%. After that the
        // percentage is rounded down: 384 of 1024 samples give 37%.
        if (acquired == 0)
            std::snprintf(line, sizeof line, "\rblock %d%s: sampling\033[K", block, of);
        else
            std::snprintf(line, sizeof line, "\rblock %d%s: %d%% read\033[K", block, of,
                          static_cast<int>(100LL * acquired / n));
        std::fputs(line, stderr);
        std::fflush(stderr);
        m_shown = true;
    }

    // Called by RunWorker before any message and again by the destructor, which covers an early
    // return. The second call finds nothing left to erase.
    void Clear() {
        if (!m_shown) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_shown = false;
    }

private:
    bool m_enabled;
    bool m_shown = false;
};

// Runs the worker exactly as Start does and waits for it; the outcome is in the status word.
int RunWorker(const MeasureSettings& settings, bool quiet) {
    // The shared record has to be complete before the thread is launched. The result of this
    // function tells only whether the worker could be run; how the run went is left to Outcome.
    theRecord.averagesRequested = settings.averages;
    PrepareRun(settings.request);

    // Shown only on a terminal. Unlike the log command, measure prints no progress into a
    // redirected stderr.
    ProgressLine progress(!quiet && ::isatty(STDERR_FILENO) == 1);
    {
        // Installed before the launch, so a signal that arrives right after the thread has started
        // already becomes a request to stop. The scope reaches past JoinRun, which keeps that true
        // until the worker has ended.
        InterruptHandler interrupts;
        if (!LaunchRun()) {
            Say("measure", "can't start the acquisition thread");
            return kExitFailure;
        }
        // Waits by polling instead of joining at once, because this thread also has to draw the
        // progress line.
        while (theRecord.running.load() != 0) {
            progress.Show(settings.request.continuous ? 0 : settings.averages);
            std::this_thread::sleep_for(kProgressInterval);
        }
        // The flag only says that the worker has finished its run; the join makes sure that the
        // thread is gone before its results are read.
        JoinRun();
    }
    progress.Clear();
    return kExitOk;
}

int BlocksDone() {
    CSingleLock lock(&spectrumLock, true);
    return theRecord.averagesDone;
}

// The outcome of the run as an exit status, with its message. A continuous run ends with
// SIGINT: that is its normal end, and the blocks it finished are written.
int Outcome(const std::string& port, bool continuous) {
    const int status = theRecord.status.load();
    // What exactly failed follows the message on a line of its own.
    const std::string detail = RunFailure();
    const RunEnd end = ClassifyRunStatus(status);
    // Failures are reported first and win over an interruption, so a run that lost its link exits
    // with that status even if a signal came too.
    switch (end) {
        case RunEnd::PortFailed:
            Say("measure", RunEndMessage(end, port, status));
            if (!detail.empty()) Say("measure", detail);
            return kExitPortFailed;
        case RunEnd::NoMemory:
            Say("measure", RunEndMessage(end, port, status));
            return kExitFailure;
        case RunEnd::BadParameters:
            Say("measure", RunEndMessage(end, port, status));
            return kExitUsage;
        case RunEnd::LinkFailed:
            Say("measure", RunEndMessage(end, port, status) + "; nothing written");
            if (!detail.empty()) Say("measure", detail);
            return kExitLinkFailed;
        default:
            break;
    }
    // Only SIGINT ends a continuous run normally, and only with at least one finished block.
    // SIGTERM and SIGHUP fall through to the interrupted case below, where nothing is written.
    if (continuous && g_interrupted == SIGINT && (status & STATUS_RUNNING) && BlocksDone() > 0) {
        if (status & STATUS_OVERRANGE) Say("measure", kOverrangeNote);
        return kExitOk;
    }
    // A signal counts as an interruption even when the status does not say stopped. A stop without
    // a signal has no number to add to 128 and uses the fixed status.
    if (end == RunEnd::Stopped || g_interrupted) {
        Say("measure", "interrupted; nothing written");
        // 128 + the signal, as a shell reports a program ended by it: 130 for SIGINT.
        return g_interrupted ? 128 + g_interrupted : kExitInterrupted;
    }
    // Tested after the interruption, so a run that was cut short is reported as interrupted and
    // not as one without a result.
    if (end == RunEnd::NoResult) {
        Say("measure", RunEndMessage(end, port, status));
        return kExitFailure;
    }
    // Overrange is a warning: the rows are still written and the status stays 0.
    if (status & STATUS_OVERRANGE) Say("measure", kOverrangeNote);
    return kExitOk;
}

// Carries a measurement through its stages: check the options, the output and the preflights, let
// extensions adjust the request, check again, run the worker, judge the outcome, then report and
// write. Each stage returns at its first failure, so rows are written only after everything before
// has succeeded.
int RunMeasure(const MeasureOptions& options) {
    auto settings = CheckOptions(options);
    if (!settings) return kExitUsage;
    if (!OutputWritable("measure", options.output)) return kExitUsage;
    for (const auto& check : Preflights()) {
        const int status = check();
        if (status != kExitOk) return status;
    }
    // The hooks get the request itself and can change it. They must run before the checks that
    // follow, which judge the final request and not the one first built.
    for (const auto& extension : Extensions())
        if (extension.beforeRun) extension.beforeRun(settings->request);
    // What the extensions added is checked here, still before anything is sent.
    const bool crossMode = settings->rows == RowKind::Transfer || settings->rows == RowKind::Coherence;
    // Averaging is set in the request and not among this command's basic options, so the conflict
    // with the mode can be seen only here.
    if (crossMode && settings->request.averaging == static_cast<int>(AveragingMode::kPeakHold)) {
        Say("measure", "peak hold has no meaning for the cross-spectrum of --mode " + options.mode);
        return kExitUsage;
    }
    // A reference into the settings, so it shows what the extensions have put there.
    const TriggerRun& trigger = settings->request.trigger;
    // The shift and the mask of 7 unpack the two channel codes. A code of 513 gives 1 and 2, and
    // the trigger is checked against those.
    if (trigger.enabled != 0 &&
        !TriggerRunValid(trigger, settings->request.channelCode & 7, (settings->request.channelCode >> 8) & 7)) {
        Say("measure", "--trigger-channel " + std::to_string(trigger.channel) + " is not measured");
        return kExitUsage;
    }

    const int started = RunWorker(*settings, options.quiet);
    if (started != kExitOk) return started;
    const int outcome = Outcome(options.port, settings->request.continuous);
    if (outcome != kExitOk) return outcome;

    // Filled by position, so the order must match the fields of MeasureReport.
    const MeasureReport report{settings->spectrum, options.quiet, settings->units, options.stats, options.mode};
    // The extensions report in the order in which they were added. A failure here ends the command
    // before the rows are written.
    for (const auto& extension : Extensions()) {
        if (!extension.afterRun) continue;
        const int status = extension.afterRun(report);
        if (status != kExitOk) return status;
    }
    // With --stats standard output carries the measurements; rows go only to a file.
    if (options.stats && options.output == "-") return kExitOk;
    // The false asks for the default row format instead of CSV.
    return WriteRecordRowsOfKind("measure", settings->rows, false, options.output, settings->units);
}

void RegisterMeasure(CLI::App& app, Action& selected) {
    CLI::App* measure = app.add_subcommand(
        "measure",
        "Acquire one block (or the mean of several) from the box and write its rows as the Export "
        "command does: tab-separated, CR LF, the locale's decimal separator.\n"
        "Exit status: 0 complete, 2 bad values (nothing sent), 3 the port could not be opened, "
        "4 the box stopped answering, 130 interrupted (129 and 143 when ended by SIGHUP or SIGTERM; "
        "nothing written in each of these). A --continuous run ends with SIGINT: its rows are written "
        "and the exit status is 0.");
    // Must outlive this function, since parsing fills the fields later; the callback holds the
    // other reference.
    auto options = std::make_shared<MeasureOptions>();
    measure->add_option("--port", options->port, "Serial port: COMn, a /dev path or SIM (the simulated box)")
        ->capture_default_str();
    measure->add_option("--samples", options->samples, "Samples per block: a power of two from 64 to 1048576")
        ->capture_default_str();
    measure->add_option("--rate", options->rate, "Samples per second, clamped to 1000 ... 400000")
        ->capture_default_str();
    measure->add_option("--ch1", options->ch1, "First channel: X (off), 1, 2, 3 or 4")->capture_default_str();
    measure->add_option("--ch2", options->ch2, "Second channel: X (off), 5, 6, 7 or 8")
        ->capture_default_str();
    measure->add_option("--averages", options->averages,
                        "Blocks whose spectra are averaged: 1 to 1000 (with --averaging exponential "
                        "also its time constant)")
        ->capture_default_str();
    measure
        ->add_option("--mode", options->mode,
                     "time: rows of time and samples; spectrum: rows of frequency and power; transfer: "
                     "frequency, gain (dB), phase (degrees) and coherence of channel 2 over channel 1; "
                     "coherence: frequency and coherence; xy: the time rows, drawn as channel 2 against "
                     "channel 1 (the last three need both channels)")
        ->capture_default_str();
    measure->add_option("--output", options->output, "File to write, or - for standard output")
        ->capture_default_str();
    measure->add_flag("--quiet", options->quiet, "No progress line on the terminal");
    measure
        ->add_option("--units", options->units,
                     "Unit of spectrum rows and pictures: V2/Hz, V/rtHz, dBV/rtHz or dBV (tone power per bin)")
        ->capture_default_str();
    measure->add_flag("--stats", options->stats,
                      "Print each channel's statistics (mean, sd, RMS, extremes, strongest line, THD, SNR) "
                      "as JSON on standard output; rows then go only to --output");
    // Extensions add their options to the same subcommand. This works because they were registered
    // before main called the registrars; one added later would get no options.
    for (const auto& extension : Extensions())
        if (extension.addOptions) extension.addOptions(*measure);

    // Only stores the action. The worker starts after main has finished its own setup.
    measure->callback([&selected, options] {
        selected = [options](const GlobalOptions&) { return RunMeasure(*options); };
    });
}

[[maybe_unused]] const bool kMeasureRegistered = AddCommandGroup("measure", &RegisterMeasure);

}  // namespace

// The output must be creatable before the box is asked for anything: a run of minutes that
// ends in an unwritable path would be lost.
bool OutputWritable(const char* command, const std::string& output) {
    // Standard output needs no file to be created, so there is nothing to check.
    if (output == "-") return true;
    const UserFileResult check = CheckUserFile(output);
    if (!check.ok) std::fprintf(stderr, "qel-cli %s: %s\n", command, check.message.c_str());
    return check.ok;
}

// Translates a mode name into the kind of rows to write; the comparison is exact, including case.
// xy shares the time rows because it differs only in how they are drawn. An unknown name gives an
// empty optional, which lets CheckOptions print its own message.
std::optional<RowKind> RowKindOfMode(const std::string& mode) {
    if (mode == "time" || mode == "xy") return RowKind::Samples;
    if (mode == "spectrum") return RowKind::SpectrumValues;
    if (mode == "transfer") return RowKind::Transfer;
    if (mode == "coherence") return RowKind::Coherence;
    return std::nullopt;
}

// Shorthand for callers that only choose between samples and spectrum.
int WriteRecordRows(const char* command, bool spectrum, bool csv, const std::string& output,
                    SpectrumUnit units) {
    return WriteRecordRowsOfKind(command, spectrum ? RowKind::SpectrumValues : RowKind::Samples, csv, output, units);
}

int WriteRecordRowsOfKind(const char* command, RowKind kind, bool csv, const std::string& output,
                          SpectrumUnit units) {
    const auto note = [&](const std::string& text) { std::fprintf(stderr, "qel-cli %s: %s\n", command, text.c_str()); };
    // The rows are taken from the shared record in one go, so everything below works on this
    // snapshot and no longer on the record.
    RowSnapshot rows = TakeSnapshot(theRecord, kind, theRecord.samplesAcquired.load(), units);
    // Overrides the format that the snapshot chose, and must happen before either branch turns the
    // rows into text.
    if (csv) rows.format = RowFormat::Csv;
    const char separator = LocaleDecimalSeparator();
    if (output == "-") {
        std::string text;
        AppendRows(rows, separator, text);
        // A short write or a failed flush both count as failure; without the flush, an error on
        // buffered data would go unnoticed.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            note(std::string("can't write the rows: ") + std::strerror(errno));
            return kExitFailure;
        }
        return kExitOk;
    }
    std::string error;
    if (!WriteRowsFile(rows, separator, output, error)) {
        note("can't write " + output + ": " + error);
        return kExitFailure;
    }
    return kExitOk;
}

// Returns true so that it can initialise a constant, as AddCommandGroup does. Checks run in the
// order in which they were added.
bool AddMeasurePreflight(std::function<int()> check) {
    Preflights().push_back(std::move(check));
    return true;
}

// Hooks are called in the order of registration. Between source files that order is not fixed by
// the language, so extensions should not depend on one another.
bool AddMeasureExtension(MeasureExtension extension) {
    Extensions().push_back(std::move(extension));
    return true;
}

}  // namespace cli
