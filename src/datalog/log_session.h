#pragma once
// A running log: blocks through the engine, one at a time, each measured and appended to
// the log file, with the link's failures and returns as events.
//
// Each block is one ordinary single-block run (PrepareRun, LaunchRun, JoinRun), so the bytes
// on the wire for a logged block are exactly those of `qel-cli measure` with one block, and a
// failed link ends only the run it happened in: the next attempt opens the port by its name
// again, which is how a USB adapter that came back under its /dev/serial/by-id/ name is found.
//
// Thread rules: a session lives on the thread that runs PrepareRun/LaunchRun/JoinRun (the
// user-interface thread, or qel-cli's main thread). Poll never blocks for long: it starts a
// block, or finishes one whose run has ended, and returns. Stop() may be called from
// anywhere, a signal handler included (one atomic store and RequestStop).
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datalog/log_plan.h"
#include "engine/run_control.h"
#include "storage/log_file.h"

enum class LogState { kWaiting, kSampling, kDone };

enum class LogEnd {
    kNone,        // still going
    kFinished,    // the plan's duration or block count was reached
    kStopped,     // Stop()
    kPortFailed,  // the port could not be opened before the first block
    kRefused,     // the run's parameters were refused, or no memory for the block buffers
    kFileFailed   // the log file could not be written
};

// One logged block as the session reports it.
struct LogRowView {
    double time = 0.0;
    long long block = 0;
    double gap = 0.0;
    const std::vector<double>* channel1 = nullptr;  // per measure; empty when off
    const std::vector<double>* channel2 = nullptr;
};

class LogSession {
public:
    using Clock = std::chrono::steady_clock;

    // `request`: the acquisition (samples, rate, channels, port, window); `continuous` and
    // averaging are ignored (every block is a run of its own).
    LogSession(RunRequest request, LogPlan plan);
    ~LogSession();  // stops a block still sampling and closes the file
    LogSession(const LogSession&) = delete;
    LogSession& operator=(const LogSession&) = delete;

    // Creates the log file. false with the reason (nothing started).
    bool Begin(const std::string& path, std::string& reason);
    // Advances the session; returns its state. Call it every few tens of ms.
    LogState Poll();
    // Ends the log after the block in progress (which is dropped, as a stopped run drops it).
    void Stop();

    LogEnd End() const { return m_end; }
    const std::string& Failure() const { return m_failure; }
    long long Rows() const { return m_rows; }
    bool LinkDown() const { return m_linkDown; }
    double Elapsed() const;
    // When the next block is due (kWaiting).
    Clock::time_point Due() const { return m_due; }
    const LogLayout& Layout() const { return m_layout; }

    // Called on the session's thread after each row is on disk, and after each event.
    std::function<void(const LogRowView&)> onRow;
    std::function<void(const LogEvent&)> onEvent;

private:
    void StartBlock();
    void FinishBlock();
    void Event(const std::string& text);
    void Finish(LogEnd end, const std::string& failure = {});
    bool WriteRow();

    RunRequest m_request;
    LogPlan m_plan;
    LogLayout m_layout;
    LogWriter m_writer;
    LogState m_state = LogState::kDone;
    LogEnd m_end = LogEnd::kNone;
    std::string m_failure;
    std::atomic<bool> m_stop{false};
    bool m_stopForwarded = false;
    Clock::time_point m_start;
    Clock::time_point m_due;
    long long m_slot = 0;
    long long m_rows = 0;
    long long m_blockIndex = 0;
    bool m_linkDown = false;
    bool m_everConnected = false;
    double m_previousEnd = 0.0;  // s since 1970 when the previous block's sampling ended; 0 = none
    // Reused for every block, so memory stays flat however long the log runs.
    std::vector<double> m_samples1, m_samples2, m_spectrum1, m_spectrum2, m_values1, m_values2;
};
