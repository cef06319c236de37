// qel-cli log: the measurements of every block over hours into a log file (.qel), with a
// progress line, until SIGINT, a duration or a number of blocks; and the log files in export
// and info.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "analysis/window.h"
#include "cli/cli_commands.h"
#include "datalog/log_rows.h"
#include "datalog/log_session.h"
#include "display/export_rows.h"
#include "engine/measurement_record.h"
#include "platform/user_file.h"
#include "storage/measurement_file.h"

namespace cli {
namespace {

// Pause between two calls of Poll in RunLog. It sets how often the loop can notice a finished
// block or a stop, and keeps the wait from using a whole processor core.
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// The command line as typed. Check turns it into a RunRequest, which says how to sample, and a
// LogPlan, which says what to log and for how long. Nothing here has been validated yet, so other
// code should use those two results instead.
struct LogOptions {
    std::string port = "SIM";
    int samples = 1024;
    // Kept as text so that Check can quote bad input back, and so that a number too large for an
    // integer is clamped with a note instead of being refused by the option parser.
    std::string rate = "20000";
    std::string ch1 = "1";
    std::string ch2 = "X";
    std::string window = "rectangular";
    double every = 0.0;
    // Zero means no time limit. The same holds for blocks below; with both at zero the log runs
    // until it is stopped.
    double duration = 0.0;
    long long blocks = 0;
    std::string measures = "all";
    std::string keep = "none";
    // When empty, Check skips ParseLogBand and the plan keeps the band it was constructed with.
    std::string band;
    std::string output;
    std::string csv;
    bool quiet = false;
    double retry = 3.0;
};

// Turns a channel name into its code: 0 for off, otherwise 1 to 4 counted from firstInput. With
// firstInput 5, "6" matches at input 1 and gives 2. An empty optional means the text is no
// channel, which callers must keep apart from the valid value 0.
std::optional<int> ParseChannel(const std::string& text, int firstInput) {
    if (text == "X" || text == "x") return 0;
    for (int input = 0; input < 4; ++input)
        if (text == std::to_string(firstInput + input)) return input + 1;
    return std::nullopt;
}

// The values a log needs, checked before anything is sent or created.
bool Check(const LogOptions& o, RunRequest& request, LogPlan& plan) {
    // The checks run in a fixed order and stop at the first refusal, after printing its reason. On
    // a false return the request and plan may be partly filled, so the caller must drop both, as
    // RunLog does.
    const int n = o.samples;
    // A power of two has a single bit set, so n & (n - 1) clears it to 0: 1024 & 1023 is 0, while
    // 1000 & 999 is 992. The lower bound is tested first, which keeps zero and negative numbers
    // away from the bit test.
    if (n < 64 || n > MAX_SAMPLES || (n & (n - 1)) != 0) {
        Say("log", "--samples must be a power of two from 64 to 1048576, not " + std::to_string(n));
        return false;
    }
    const auto c1 = ParseChannel(o.ch1, 1);
    const auto c2 = ParseChannel(o.ch2, 5);
    if (!c1 || !c2) {
        Say("log", !c1 ? "--ch1 must be X, 1, 2, 3 or 4, not \"" + o.ch1 + "\"" : "--ch2 must be X, 5, 6, 7 or 8, not \"" + o.ch2 + "\"");
        return false;
    }
    // Both codes are valid here, but 0 for both means that every channel is off and a block would
    // hold nothing to measure.
    if (*c1 == 0 && *c2 == 0) {
        Say("log", "No measurement channel has been selected");
        return false;
    }
    long long rate = 0;
    const char* first = o.rate.data();
    const auto [end, error] = std::from_chars(first, first + o.rate.size(), rate);
    // The whole text must be used up, so "20000x" and "2e4" are refused. Out of range is let
    // through at this point: from_chars still moves end past all the digits, so the text is a
    // well-formed number that is merely too big.
    if (o.rate.empty() || end != first + o.rate.size() || (error != std::errc() && error != std::errc::result_out_of_range)) {
        Say("log", "--rate must be a whole number of samples per second, not \"" + o.rate + "\"");
        return false;
    }
    // from_chars leaves rate untouched on overflow, so it is set by hand to a value beyond the
    // matching limit. Twenty nines become the largest long long and then clamp to 400000; the same
    // with a minus sign becomes 0 and clamps to 1000.
    if (error == std::errc::result_out_of_range) rate = o.rate[0] == '-' ? 0 : std::numeric_limits<long long>::max();
    // The clamp works on long long before the cast, so a huge rate can't wrap around to a
    // plausible int.
    const int clamped = static_cast<int>(std::clamp<long long>(rate, 1000, 400000));
    if (clamped != rate)
        Say("log", "note: rate " + o.rate + " is outside 1000 to 400000 samples/s; using " + std::to_string(clamped));
    WindowKind window{};
    if (!WindowFromKey(o.window, window)) {
        Say("log", "--window must be rectangular, hann, hamming, blackman-harris or flat-top, not \"" + o.window + "\"");
        return false;
    }
    request.samplesPerBlock = n;
    request.rate = clamped;
    // Both channels share one number: the first in the low byte, the second in the next one.
    // Inputs 1 and 6 have the codes 1 and 2 and give 1 | (2 << 8) = 513.
    request.channelCode = *c1 | (*c2 << 8);
    request.portName = o.port;
    request.window = static_cast<int>(window);

    std::string reason;
    // Either parser leaves its explanation in reason. The order of the conditions matters: the
    // band is parsed only when the measures were accepted and a band was given.
    if (!ParseLogMeasures(o.measures, plan.measures, reason) || (!o.band.empty() && !ParseLogBand(o.band, plan.band, reason))) {
        Say("log", reason);
        return false;
    }
    if (o.duration > 0 && o.blocks > 0) {
        Say("log", "--duration and --blocks exclude each other");
        return false;
    }
    // Zero passes because it stands for an option that was not given. The isfinite test also
    // catches NaN, which compares false with everything and would slip through the sign test.
    if (o.duration < 0 || o.blocks < 0 || !std::isfinite(o.duration)) {
        Say("log", "--duration and --blocks must be positive");
        return false;
    }
    plan.every = o.every;
    // At most one of the two limits is above zero here, since the pair was refused earlier, so the
    // order of this choice hides no conflict.
    plan.limit = o.duration > 0 ? LogLimit::kTime : o.blocks > 0 ? LogLimit::kBlocks : LogLimit::kUntilStop;
    plan.duration = o.duration;
    plan.blocks = o.blocks;
    plan.retry = o.retry;
    // The three spellings become one number: 0 keeps no raw block, 1 keeps every block, K keeps
    // every K-th. "all" and "1" therefore mean the same to the plan.
    if (o.keep == "none") {
        plan.keep = 0;
    } else if (o.keep == "all") {
        plan.keep = 1;
    } else {
        int k = 0;
        const auto [kend, kerror] = std::from_chars(o.keep.data(), o.keep.data() + o.keep.size(), k);
        // The number must fill the whole text and be at least 1, so "0" is refused and "none" is
        // the way to ask for no raw blocks. A K too large for an int is refused as well, not
        // clamped as the rate is.
        if (o.keep.empty() || kerror != std::errc() || kend != o.keep.data() + o.keep.size() || k < 1) {
            Say("log", "--keep-blocks must be none, all or a number K (every K-th block), not \"" + o.keep + "\"");
            return false;
        }
        plan.keep = k;
    }
    // The plan is checked as a whole only after all its fields have been filled in.
    if (!CheckLogPlan(plan, reason)) {
        Say("log", reason);
        return false;
    }
    if (o.retry < 0.05 || o.retry > 3600) {
        Say("log", "--retry must be from 0.05 to 3600 s");
        return false;
    }
    return true;
}

// SIGINT ends the log cleanly (exit 0): the block in progress is dropped as a Stop drops it,
// the file is closed. SIGTERM and SIGHUP do the same with 128 + the signal, as measure
// reports them. A second signal ends the program at once (the handler resets itself); the
// file then stays as the last block left it, which the log's design makes harmless.
volatile std::sig_atomic_t g_signal = 0;
// A signal handler receives only the signal number, so the session it must stop is reached through
// this pointer. It is set while a Signals object exists and null otherwise, which allows one such
// object at a time.
LogSession* g_session = nullptr;

extern "C" void OnSignal(int signal) {
    // The number is stored before the stop is requested, so that it is already there when RunLog
    // leaves its loop and works out the exit status.
    g_signal = signal;
    if (g_session != nullptr) g_session->Stop();
}

// Scope guard for the three signals: handlers go in with the constructor, and what was there
// before comes back with the destructor. The session passed in must outlive the guard.
class Signals {
public:
    explicit Signals(LogSession& session) {
        // Set before the first sigaction call, because a signal may arrive as soon as a handler is
        // installed and would otherwise find no session to stop.
        g_session = &session;
        struct sigaction action {};
        action.sa_handler = &OnSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND puts back the default action of the signal just delivered, so sending that
        // same signal again ends the process even if the stop takes long.
        action.sa_flags = SA_RESETHAND;
        for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &m_previous[i]);
    }
    ~Signals() {
        // The old handlers return before the pointer is cleared, the reverse of the constructor's
        // order, so OnSignal stays paired with a valid session for as long as it is installed.
        for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &m_previous[i], nullptr);
        g_session = nullptr;
    }
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;

private:
    // Declared before m_previous because that array takes its size from it. Entry i of one belongs
    // to entry i of the other.
    static constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
    std::array<struct sigaction, kSignals.size()> m_previous{};
};

// Formats seconds as h:mm:ss and drops the fraction: 1234.9 gives 0:20:34. Hours are not wrapped
// into days, so 90061 s reads 25:01:01.
std::string Clock(double seconds) {
    const long long s = static_cast<long long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

// "block 1234, 0:20:34, ch1 rms 0.3536 V thd 0.0102 %": rewritten in place on a terminal,
// otherwise a line every 10 s so that a redirected stderr stays readable.
class Progress {
public:
    // The layout is held by reference, not copied, so it must outlive this object. Whether stderr
    // is a terminal is asked once, here, and decides both the style and the pace of the output.
    Progress(bool enabled, const LogLayout& layout) : m_enabled(enabled), m_tty(isatty(STDERR_FILENO) == 1), m_layout(layout) {}
    ~Progress() { Clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Only prepares the text for the latest row; Show prints it when its interval is over. Rows
    // can thus come much faster than the terminal is updated, and the values stay on display
    // between slow rows.
    void Row(const LogRowView& row) {
        m_last.clear();
        for (int channel = 1; channel <= 2; ++channel) {
            const auto* values = channel == 1 ? row.channel1 : row.channel2;
            // A channel that is off has no values and adds nothing, so a log of one channel shows
            // only that one.
            if (values == nullptr || values->empty()) continue;
            m_last += ", ch" + std::to_string(channel);
            // Only the first two measures are shown, to keep the line short. Value i belongs to
            // measure i of the layout, so the two lists must keep the same order.
            for (std::size_t i = 0; i < std::min<std::size_t>(2, values->size()); ++i) {
                char value[48];
                std::snprintf(value, sizeof value, " %s %.4g %s", m_layout.measures[i].name.c_str(), (*values)[i],
                              m_layout.measures[i].units.c_str());
                m_last += value;
            }
        }
    }

    // Called at every poll, but prints only once the interval has passed. Quiet mode ends here, so
    // messages about events still appear with --quiet.
    void Show(const LogSession& session) {
        if (!m_enabled) return;
        const auto now = std::chrono::steady_clock::now();
        if (now < m_next) return;
        // Counted from now and not from the previous due time, so a long delay is followed by one
        // line and not by a burst of overdue ones.
        m_next = now + (m_tty ? std::chrono::milliseconds(200) : std::chrono::milliseconds(10000));
        const std::string text = "block " + std::to_string(session.Rows()) + ", " + Clock(session.Elapsed()) +
                                 (session.LinkDown() ? ", link down, retrying" : m_last);
        if (m_tty) {
            // The carriage return goes back to the start of the line, and the escape sequence
            // erases what a longer earlier text left behind.
            std::fprintf(stderr, "\r%s\033[K", text.c_str());
            // Set only for a terminal, which makes Clear do nothing when stderr is redirected;
            // control sequences would only litter a file.
            m_shown = true;
        } else {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
        std::fflush(stderr);
    }

    // Wipes the progress line so that the next message starts on an empty one. Repeated calls are
    // harmless, since m_shown is false after the first.
    void Clear() {
        if (!m_shown) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_shown = false;
    }

private:
    bool m_enabled;
    bool m_tty;
    const LogLayout& m_layout;
    std::string m_last;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_next{};
};

// Runs a log from checked options to exit status: check the values and paths, begin the log file,
// open the CSV copy, connect the callbacks, then poll until the session is done. Every refusal
// with the usage status happens before the session is begun, except one that the session itself
// reports as kRefused.
int RunLog(const LogOptions& options) {
    RunRequest request;
    LogPlan plan;
    if (!Check(options, request, plan)) return kExitUsage;
    // "-" has to be refused here, because OutputWritable accepts it as standard output.
    if (options.output.empty() || options.output == "-") {
        Say("log", "--output needs a file name: a log is a .qel file");
        return kExitUsage;
    }
    if (!OutputWritable("log", options.output)) return kExitUsage;
    if (!options.csv.empty() && !OutputWritable("log", options.csv)) return kExitUsage;

    LogSession session(request, plan);
    std::string reason;
    if (!session.Begin(options.output, reason)) {
        Say("log", "can't write the log: " + reason);
        return kExitFailure;
    }
    // The CSV copy grows row by row beside the log (written in place: it is a growing file).
    int csv = -1;
    // Holds the first CSV error and also serves as the switch that stops further CSV writes. The
    // log itself goes on, as hours of measurements should not end over the copy; the error is
    // reported at the end.
    std::string csvFailure;
    if (!options.csv.empty()) {
        // An existing CSV file is emptied at this point, after the log has begun, so a log that
        // can't be started leaves an older CSV as it was.
        csv = options.csv == "-" ? STDOUT_FILENO : open(options.csv.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (csv < 0) {
            Say("log", "can't write " + options.csv + ": " + std::strerror(errno));
            return kExitFailure;
        }
        const std::string header = LogHeader(session.Layout(), true);
        if (WriteAllBytes(csv, header.data(), header.size()) != 0) csvFailure = std::strerror(errno);
    }
    Progress progress(!options.quiet, session.Layout());
    // Declared outside the callback so that its memory is reused from row to row.
    std::string line;
    // The callback refers to locals of this function, so it is valid only while RunLog is running.
    // The progress text is updated first, because it is wanted even when there is no CSV or the
    // CSV has failed.
    session.onRow = [&](const LogRowView& row) {
        progress.Row(row);
        if (csv < 0 || !csvFailure.empty()) return;
        line.clear();
        const std::size_t measures = session.Layout().measures.size();
        // A channel without values is passed as a null pointer. The decimal point is fixed here
        // whatever the locale, unlike in ExportLogRows, which passes the locale's separator.
        AppendLogRow(row.time, row.block, row.gap, row.channel1->empty() ? nullptr : row.channel1->data(),
                     row.channel2->empty() ? nullptr : row.channel2->data(), measures, true, '.', line);
        if (const int error = WriteAllBytes(csv, line.data(), line.size()); error != 0) csvFailure = std::strerror(error);
    };
    session.onEvent = [&](const LogEvent& event) {
        // rfind with position 0 tests whether the text starts with the given words, so details may
        // follow them. Other events are not printed here.
        if (event.text.rfind("link failure", 0) == 0 || event.text == "reconnected" ||
            event.text.rfind("overrange", 0) == 0) {
            // Without this the message would be written onto the remains of the progress line.
            progress.Clear();
            Say("log", event.text);
        }
    };
    {
        // The handlers live only as long as this block. A signal does not leave the loop by
        // itself: it asks the session to stop, and polling goes on until the session reports that
        // it is done.
        Signals signals(session);
        while (session.Poll() != LogState::kDone) {
            progress.Show(session);
            std::this_thread::sleep_for(kPollInterval);
        }
    }
    progress.Clear();
    // Only a descriptor opened here is closed; standard output belongs to the process.
    if (csv >= 0 && csv != STDOUT_FILENO) close(csv);
    const long long rows = session.Rows();
    // Why the session ended decides the exit status first. A failure of the port or the log file
    // therefore outranks both a CSV error and the signal that may have ended the run.
    switch (session.End()) {
        case LogEnd::kPortFailed:
            Say("log", "Can't open communication port " + options.port);
            if (!session.Failure().empty()) Say("log", session.Failure());
            return kExitPortFailed;
        case LogEnd::kRefused:
            Say("log", session.Failure());
            return kExitUsage;
        case LogEnd::kFileFailed:
            Say("log", "can't write the log: " + session.Failure() + " (" + std::to_string(rows) + " blocks kept)");
            return kExitFailure;
        default:
            break;
    }
    // A failed copy gives a failure status even though the log itself may be complete, so that a
    // script does not rely on a truncated CSV.
    if (!csvFailure.empty()) {
        Say("log", "can't write " + options.csv + ": " + csvFailure);
        return kExitFailure;
    }
    if (!options.quiet) Say("log", std::to_string(rows) + " blocks in " + options.output);
    // SIGTERM is 15 and gives 143, SIGHUP is 1 and gives 129. SIGINT is the ordinary way to end a
    // log and falls through to success.
    if (g_signal != 0 && g_signal != SIGINT) return 128 + g_signal;
    return kExitOk;
}

void RegisterLog(CLI::App& app, Action& selected) {
    CLI::App* log = app.add_subcommand(
        "log",
        "Log the measurements of every block (or of one block every --every seconds) into a log file "
        "(.qel, HDF5), safe on disk after each block, until SIGINT (Ctrl-C), --duration or --blocks.\n"
        "Exit status: 0 complete or ended by SIGINT, 1 the log could not be written, 2 bad values "
        "(nothing sent), 3 the port could not be opened for the first block (later link failures are "
        "written as events and retried), 129 and 143 when ended by SIGHUP or SIGTERM (the log is kept).");
    // Shared ownership, because the options are bound to these fields and the command line is
    // parsed only after this function has returned. The callback's copy of the pointer keeps them
    // alive until the command runs.
    auto o = std::make_shared<LogOptions>();
    log->add_option("--port", o->port, "Serial port: COMn, a /dev path (or another path linking to one) or SIM")
        ->capture_default_str();
    log->add_option("--samples", o->samples, "Samples per block: a power of two from 64 to 1048576")->capture_default_str();
    log->add_option("--rate", o->rate, "Samples per second, clamped to 1000 ... 400000")->capture_default_str();
    log->add_option("--ch1", o->ch1, "First channel: X (off), 1, 2, 3 or 4")->capture_default_str();
    log->add_option("--ch2", o->ch2, "Second channel: X (off), 5, 6, 7 or 8")->capture_default_str();
    log->add_option("--window", o->window,
                    "Window of each block's spectrum (band_rms): rectangular, hann, hamming, blackman-harris, flat-top")
        ->capture_default_str();
    log->add_option("--every", o->every, "Seconds from one block's start to the next (0: every block, back to back)")
        ->capture_default_str();
    // No default is shown in the help for this option and --blocks, as their 0 means no limit.
    log->add_option("--duration", o->duration, "Log for this many seconds (no block starts later)");
    log->add_option("--blocks", o->blocks, "Log this many blocks");
    log->add_option("--measures", o->measures,
                    "Comma-separated: mean, rms, min, max, pp, frequency, amplitude, thd, snr, band_rms (or all)")
        ->capture_default_str();
    log->add_option("--band", o->band, "The band of band_rms, F1:F2 in Hz (default: all of it up to rate/2)");
    log->add_option("--keep-blocks", o->keep, "Keep the raw blocks: none, all or K (every K-th block)")
        ->capture_default_str();
    log->add_option("--output", o->output, "The log file (.qel) to write")->required();
    log->add_option("--csv", o->csv, "Also write the rows to this CSV file as they come (- for standard output)");
    log->add_option("--retry", o->retry, "Seconds between attempts to open the port again after a link failure")
        ->capture_default_str();
    log->add_flag("--quiet", o->quiet, "No progress line");
    // Parsing only records what to do. The log starts later, when main calls the action, after the
    // simulated port and the trace have been set up.
    log->callback([&selected, o] {
        selected = [o](const GlobalOptions&) { return RunLog(*o); };
    });
}

// The initialiser runs before main and enters the command in the table. Nothing reads the
// constant, hence maybe_unused.
[[maybe_unused]] const bool kLogRegistered = AddCommandGroup("log", &RegisterLog);

}  // namespace

// Writes the rows of a log as text to a file or to standard output. The result is an exit status,
// or -1 when the file is no log and required is false; nothing is printed then, so the caller can
// try the file as something else.
int ExportLogRows(const std::string& file, bool csv, const std::string& output, bool required) {
    LogContents log;
    std::string reason;
    switch (OpenLogFile(file, log, reason)) {
        case LogOpenOutcome::NotALog:
            if (!required) return -1;
            std::fprintf(stderr, "qel-cli export: %s is not a log file\n", file.c_str());
            return kExitFailure;
        case LogOpenOutcome::Failed:
            std::fprintf(stderr, "qel-cli export: can't open %s\n", reason.c_str());
            return kExitFailure;
        case LogOpenOutcome::Loaded:
            break;
    }
    const std::string text = LogRowsText(log, csv, LocaleDecimalSeparator());
    if (output == "-") {
        // The flush is part of the test because fwrite may only have filled the buffer; a full
        // disk can show up as late as the flush.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "qel-cli export: can't write the rows: %s\n", std::strerror(errno));
            return kExitFailure;
        }
        return kExitOk;
    }
    const UserFileResult result =
        WriteUserFile(output, [&](int fd) { return WriteAllBytes(fd, text.data(), text.size()); });
    if (!result.ok) {
        std::fprintf(stderr, "qel-cli export: %s\n", result.message.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

// Prints a summary of a log and returns an exit status, or -1 without any output when the file is
// not a log, so that the caller can handle other kinds.
int InfoLog(const std::string& file) {
    LogContents log;
    std::string reason;
    const LogOpenOutcome outcome = OpenLogFile(file, log, reason);
    if (outcome == LogOpenOutcome::NotALog) return -1;
    if (outcome == LogOpenOutcome::Failed) {
        std::fprintf(stderr, "qel-cli info: can't open %s\n", reason.c_str());
        return kExitFailure;
    }
    const LogLayout& l = log.layout;
    // Texts come from the file, which anyone may have written: control characters are shown
    // escaped, so none reaches the terminal as a command or forges a line.
    std::printf("%s: QEL log, written by QEL %s%s%s\n", file.c_str(), log.programVersion.empty() ? "?" : Printable(log.programVersion).c_str(),
                log.live ? "; still being written" : "", log.recovered ? "; repaired after its writer stopped without closing it" : "");
    // An input number of 0 means that the channel was off. With only one in use, the inner choice
    // picks whichever is not 0.
    std::string inputs = l.input1 && l.input2 ? "inputs " + std::to_string(l.input1) + " and " + std::to_string(l.input2)
                                              : "input " + std::to_string(l.input1 ? l.input1 : l.input2);
    // The cast makes the block length a real division: 1024 samples at 20000 per second give
    // 0.0512 s, where integers would give 0.
    std::printf("run: %d samples per block at %d samples/s (%g s), %s, %s window, port %s\n", l.samplesPerBlock, l.rate,
                static_cast<double>(l.samplesPerBlock) / l.rate, inputs.c_str(), Printable(l.window).c_str(), Printable(l.port).c_str());
    char everyText[64] = "every block";
    if (l.every > 0) std::snprintf(everyText, sizeof everyText, "one block every %g s", l.every);
    const std::string every = everyText;
    // The limits are tried in the same order as in Check. The duration is cut to whole seconds, so
    // 90.5 reads "for 90 s".
    std::string limit = l.duration > 0 ? "for " + std::to_string(static_cast<long long>(l.duration)) + " s"
                        : l.blocks > 0 ? "for " + std::to_string(l.blocks) + " blocks"
                                       : "until stopped";
    std::printf("plan: %s, %s; started %s\n", every.c_str(), limit.c_str(),
                IsoTimeUtc(l.startedNs / 1000000000LL).c_str());
    std::string names;
    for (const auto& m : l.measures) names += (names.empty() ? "" : ", ") + Printable(m.name);
    std::printf("measures: %s\n", names.c_str());
    std::printf("rows: %zu", log.time.size());
    // A log may hold no rows at all, and front and back must not be called on an empty vector.
    if (!log.time.empty())
        std::printf(", from %s to %s", IsoTimeUtc(static_cast<long long>(log.time.front())).c_str(),
                    IsoTimeUtc(static_cast<long long>(log.time.back())).c_str());
    std::printf("; kept blocks: %lld\n", log.keptBlocks);
    std::printf("events: %zu\n", log.events.size());
    for (const auto& e : log.events)
        std::printf("  %s  %s\n", IsoTimeUtc(static_cast<long long>(e.time)).c_str(), Printable(e.text).c_str());
    return kExitOk;
}

}  // namespace cli
