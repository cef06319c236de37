/*
 * Runs a log as a state machine driven by Poll: waiting until a block is due, sampling while the
 * engine runs it, then measuring, writing and scheduling the next. The engine hands over its
 * results in the shared theRecord, which is read only after the run has been joined. Every ending
 * goes through Finish, which sets the outcome and closes the file. Event and WriteRow can end the
 * log themselves when the file fails, so code that goes on after them must allow for that.
 */
#include "datalog/log_session.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/window.h"
#include "engine/measurement_record.h"
#include "engine/run_failure.h"

namespace {

// Wall-clock time, for the stamps of events. The schedule uses the steady clock instead, so
// setting the system clock doesn't move the blocks.
double SecondsSince1970Now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double Seconds(LogSession::Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

LogSession::LogSession(RunRequest request, LogPlan plan)
    : m_request(std::move(request)), m_plan(std::move(plan)) {
    // The session reads the results after each run has ended, so a run must end by itself after
    // one block.
    m_request.continuous = false;
    m_request.averaging = 0;
}

LogSession::~LogSession() {
    // The run is joined before the members go; no "stopped" event is written on this path.
    if (m_state == LogState::kSampling) {
        RequestStop();
        JoinRun();
    }
    m_writer.Close();
}

double LogSession::Elapsed() const { return Seconds(Clock::now() - m_start); }

bool LogSession::Begin(const std::string& path, std::string& reason) {
    if (!CheckLogPlan(m_plan, reason)) return false;
    const int n = m_request.samplesPerBlock;
    // Bits 0 to 2 select the input of the first channel and bits 8 to 10 that of the second, 0
    // meaning off. Code 0x0201 gives 1 and 2, and the second is stored in the layout as input 6.
    const int channel1 = m_request.channelCode & 7;
    const int channel2 = (m_request.channelCode >> 8) & 7;
    if (channel1 == 0 && channel2 == 0) {
        reason = "No measurement channel has been selected";
        return false;
    }
    // A power of two shares no bit with the number below it: 64 & 63 is 0, but 96 & 95 is 64, so
    // 96 is refused.
    if (n < 64 || n > MAX_SAMPLES || (n & (n - 1)) != 0) {
        reason = "the block size must be a power of two from 64 to 1048576";
        return false;
    }
    m_layout = LogLayout{};
    m_layout.port = m_request.portName;
    m_layout.rate = m_request.rate;
    m_layout.samplesPerBlock = n;
    m_layout.input1 = channel1;
    m_layout.input2 = channel2 == 0 ? 0 : channel2 + 4;
    WindowKind window{};
    m_layout.window = WindowFromInt(m_request.window, window) ? WindowKey(window) : "rectangular";
    m_layout.every = m_plan.every;
    // Only the limit in force is stored; 0 in both fields means that the log runs until stopped.
    m_layout.duration = m_plan.limit == LogLimit::kTime ? m_plan.duration : 0.0;
    m_layout.blocks = m_plan.limit == LogLimit::kBlocks ? m_plan.blocks : 0;
    m_layout.keepBlocks = m_plan.keep;
    m_layout.bandLow = m_plan.band.low;
    m_layout.bandHigh = m_plan.band.high > m_plan.band.low ? m_plan.band.high : m_request.rate / 2.0;
    for (LogMeasure m : m_plan.measures) m_layout.measures.push_back({LogMeasureKey(m), LogMeasureUnits(m)});
    m_layout.startedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    // Up to here m_state and m_end are untouched, so a file that can't be created leaves the
    // session as idle as before.
    if (!m_writer.Create(path, m_layout, reason)) return false;

    m_samples1.assign(n, 0.0);
    m_spectrum1.assign(n / 2, 0.0);
    // The second pair of buffers exists only when both channels are on; WriteRow takes an empty
    // m_samples2 to mean a run of one channel.
    if (channel1 != 0 && channel2 != 0) {
        m_samples2.assign(n, 0.0);
        m_spectrum2.assign(n / 2, 0.0);
    }
    if (channel1 != 0) m_values1.assign(m_plan.measures.size(), 0.0);
    if (channel2 != 0) m_values2.assign(m_plan.measures.size(), 0.0);
    m_start = Clock::now();
    m_due = m_start;
    // Set before Event, which may fail to write and end the log; set afterwards, these two would
    // hide that end.
    m_state = LogState::kWaiting;
    m_end = LogEnd::kNone;
    Event("started");
    return m_end == LogEnd::kNone;
}

void LogSession::Stop() {
    // The flag is stored first, so that Poll still sees the stop if the engine loses the request.
    // The file is closed later by Poll, on the session's thread.
    m_stop.store(true);
    RequestStop();
}

void LogSession::Event(const std::string& text) {
    const LogEvent event{SecondsSince1970Now(), text};
    std::string reason;
    // An event that can't be written ends the log, and onEvent then isn't called for it.
    if (!m_writer.AddEvent(event, reason)) {
        Finish(LogEnd::kFileFailed, reason);
        return;
    }
    if (onEvent) onEvent(event);
}

void LogSession::Finish(LogEnd end, const std::string& failure) {
    // The first end wins. m_end is tested too because a session that hasn't begun is also kDone.
    if (m_state == LogState::kDone && m_end != LogEnd::kNone) return;
    m_end = end;
    m_failure = failure;
    m_state = LogState::kDone;
    // After a file failure no last event is tried, since it would go to the same file. Otherwise
    // the text is "stopped", "finished" or, with a failure, "ended: " and the reason.
    if (end != LogEnd::kFileFailed) {
        const char* text = end == LogEnd::kStopped    ? "stopped"
                           : end == LogEnd::kFinished ? "finished"
                                                      : "ended: ";
        std::string reason;
        const LogEvent event{
            SecondsSince1970Now(),
            std::string(text) +
                (failure.empty() || end == LogEnd::kStopped || end == LogEnd::kFinished ? "" : failure)};
        if (m_writer.AddEvent(event, reason) && onEvent) onEvent(event);
    }
    m_writer.Close();
}

LogState LogSession::Poll() {
    if (m_state == LogState::kDone) return m_state;
    if (m_state == LogState::kSampling) {
        if (m_stop.load() && !m_stopForwarded) {
            // PrepareRun clears the engine's stop flag: a stop that came just before the
            // launch is passed on again.
            RequestStop();
            m_stopForwarded = true;
        }
        // Still sampling. Once `running` is 0, the run is joined before its results are read.
        if (theRecord.running.load() != 0) return m_state;
        JoinRun();
        FinishBlock();
        return m_state;
    }
    // Tested before the plan's limit, so a log stopped while waiting ends as kStopped even if its
    // time is up too.
    if (m_stop.load()) {
        Finish(LogEnd::kStopped);
        return m_state;
    }
    const auto now = Clock::now();
    // Judged by the due time, not the present: with a block every 60 s and a duration of 90 s, the
    // log ends soon after the block at 60 s, without waiting for 120 s. A retry's due time counts
    // in the same way, so attempts to reconnect also end with the duration.
    if (!LogMayStart(m_plan, Seconds(m_due - m_start), m_rows)) {
        Finish(LogEnd::kFinished);
        return m_state;
    }
    if (now >= m_due) StartBlock();
    return m_state;
}

void LogSession::StartBlock() {
    // Another run of the program (a window's Start between two logged blocks) has the record
    // and the acquisition thread: the block waits for it instead of disturbing it.
    if (theRecord.running.load() != 0) {
        // Only the due time moves; m_slot stays, so the schedule returns to its grid after this
        // block.
        m_due = Clock::now() + std::chrono::milliseconds(100);
        return;
    }
    theRecord.averagesRequested = 1;
    PrepareRun(m_request);
    // Cleared for each run, so that Poll can pass on a stop that PrepareRun has just wiped out.
    m_stopForwarded = false;
    if (!LaunchRun()) {
        Finish(LogEnd::kRefused, "can't start the acquisition thread");
        return;
    }
    m_state = LogState::kSampling;
}

void LogSession::FinishBlock() {
    // Set first, because Finish and Event below may change it to kDone.
    m_state = LogState::kWaiting;
    const int status = theRecord.status.load();
    const auto now = Clock::now();
    if (status == STATUS_BAD_PARAMETERS || status == STATUS_NO_MEMORY) {
        Finish(LogEnd::kRefused, status == STATUS_NO_MEMORY ? "not enough memory for the block buffers"
                                                            : "the run's parameters were refused");
        return;
    }
    if (status == STATUS_PORT_FAILED || (status & STATUS_LINK_FAILED)) {
        // Before any block has succeeded, a port that won't open ends the log, since a wrong name
        // would never start working. Later the same failure counts as an outage and is retried.
        if (!m_everConnected && status == STATUS_PORT_FAILED) {
            Finish(LogEnd::kPortFailed, RunFailure());
            return;
        }
        // One event for each outage, however many attempts fail during it.
        if (!m_linkDown) {
            m_linkDown = true;
            Event("link failure: " + RunFailure());
        }
        if (m_stop.load()) {
            Finish(LogEnd::kStopped);
            return;
        }
        // Try again in a while; a block that failed on its way wrote nothing.
        m_due =
            now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_plan.retry));
        return;
    }
    // A block that completed just as Stop came is dropped as well.
    if ((status & STATUS_STOPPED) || m_stop.load()) {
        Finish(LogEnd::kStopped);
        return;
    }
    m_everConnected = true;
    if (m_linkDown) {
        m_linkDown = false;
        Event("reconnected");
        // Writing the event may have failed and closed the file, so no row may follow.
        if (m_state == LogState::kDone) return;
    }
    if (!WriteRow()) return;
    // WriteRow has already advanced m_blockIndex, so the block just written is one less.
    if (status & STATUS_OVERRANGE) Event("overrange in block " + std::to_string(m_blockIndex - 1));
    m_slot = NextLogSlot(m_slot, Seconds(Clock::now() - m_start), m_plan.every);
    // Counted from m_start, not from the previous block, so delays don't add up over a long log.
    m_due = m_plan.every > 0 ? m_start + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(m_slot * m_plan.every))
                             : Clock::now();
}

bool LogSession::WriteRow() {
    const int n = m_request.samplesPerBlock;
    const bool dual = !m_samples2.empty();
    {
        // The locks are held only for the copies; the measuring below works on the session's own
        // buffers.
        CSingleLock lock(&seriesLock, true);
        std::copy_n(theRecord.timeSeries1, n, m_samples1.begin());
        if (dual) std::copy_n(theRecord.timeSeries2, n, m_samples2.begin());
    }
    {
        CSingleLock lock(&spectrumLock, true);
        std::copy_n(theRecord.spectrum1, n / 2, m_spectrum1.begin());
        if (dual) std::copy_n(theRecord.spectrum2, n / 2, m_spectrum2.begin());
    }
    const double rate = m_request.rate;
    // In a run of one channel the worker leaves it in the first series, whichever group it is.
    if (!m_values1.empty())
        MeasureLogBlock(n, m_samples1.data(), m_spectrum1.data(), rate, m_plan.band, m_plan.measures,
                        m_values1.data());
    if (!m_values2.empty()) {
        // With only the second channel on, its data are in the first buffers.
        const bool alone = m_values1.empty();
        MeasureLogBlock(n, alone ? m_samples1.data() : m_samples2.data(),
                        alone ? m_spectrum1.data() : m_spectrum2.data(), rate, m_plan.band, m_plan.measures,
                        m_values2.data());
    }
    LogRow row;
    row.time = static_cast<double>(theRecord.samplingStarted.load()) * 1e-9;
    row.block = m_blockIndex;
    // The previous block's end is its start plus its nominal sampling time, N / rate; a box that
    // answers sooner than that (the fast simulated one) may start the next block before it, which
    // is no gap at all rather than a negative one.
    row.gap = m_previousEnd > 0 ? std::max(0.0, row.time - m_previousEnd)
                                : std::numeric_limits<double>::quiet_NaN();
    // The row points into buffers that the next block overwrites, so it is good only for the
    // Append below.
    row.channel1 = m_values1.empty() ? nullptr : m_values1.data();
    row.channel2 = m_values2.empty() ? nullptr : m_values2.data();
    if (LogKeepsBlock(m_plan.keep, m_blockIndex)) {
        const bool alone1 = m_values1.empty();
        row.samples1 = alone1 ? nullptr : m_samples1.data();
        row.samples2 = m_values2.empty() ? nullptr : (alone1 ? m_samples1.data() : m_samples2.data());
    }
    std::string reason;
    // On failure the counters stay as they are, so Rows() counts only rows that were written.
    if (!m_writer.Append(row, reason)) {
        Finish(LogEnd::kFileFailed, reason);
        return false;
    }
    // With 1024 samples at 1000 samples/s, a block started at 100 s ends at 101.024 s; if the next
    // one starts at 105 s, its gap is 3.976 s.
    m_previousEnd = row.time + static_cast<double>(n) / m_request.rate;
    ++m_rows;
    ++m_blockIndex;
    // Called after the counters have moved, so Rows() already includes this row. The view points
    // to the reused value vectors, so a callback that keeps the values must copy them.
    if (onRow) {
        const LogRowView view{row.time, row.block, row.gap, &m_values1, &m_values2};
        onRow(view);
    }
    return true;
}
