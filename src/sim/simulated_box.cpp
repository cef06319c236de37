// The simulated box on its serving thread: reads the host's bytes from the master side of a
// pseudo-terminal, feeds them to the protocol state machine, and sends the answers back,
// paced like the real line unless told otherwise.
#include "sim/simulated_box.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "device/wire_trace.h"
#include "sim/box_protocol.h"
#include "sim/pty_pair.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// One byte on the line: start bit, 8 data bits, two stop bits at 115,200 baud.
constexpr auto kByteTime = std::chrono::nanoseconds(11'000'000'000LL / 115200);
constexpr auto kStallTime = std::chrono::seconds(5);

struct Timed {
    Clock::time_point due;
    std::uint8_t byte;
};

}  // namespace

struct SimulatedBox::Impl {
    explicit Impl(Options o) : options(std::move(o)), protocol(options.seed, options.fast) {}

    void Serve();
    void ReadHost(Clock::time_point now);
    void EndSampling(Clock::time_point now);
    void EndSamplingLocked(Clock::time_point now);
    void HandleHostByte(const Timed& in);
    void Queue(const std::vector<std::uint8_t>& bytes, Clock::time_point at);
    void WriteDue(Clock::time_point now);
    void HangUp();
    void Record(bool fromHost, std::uint8_t byte);

    const Options options;
    std::thread thread;
    std::atomic<bool> stopping{false};
    // HangUpNow: set by the caller, cleared by the serving thread once it has hung up.
    std::atomic<bool> hangupRequested{false};
    std::mutex hangupMutex;
    std::condition_variable hangupDone;
    int wakeFd = -1;
    std::FILE* traceFile = nullptr;  // serving thread only
    Clock::time_point traceStart{};  // the trace file's time stamps count from here

    // Written by the serving thread only; the path also read by others under `mutex`.
    PtyPair pty;

    mutable std::mutex mutex;  // guards everything below
    std::string devicePath;
    BoxProtocol protocol;
    std::deque<TraceEntry> trace;
    FaultSpec fault;
    std::uint64_t hostBytesCounted = 0;  // since the fault was set
    Clock::time_point silentUntil{};     // a stall answers nothing before this

    // Serving thread only: the box's bytes on their way, each due when the line has carried
    // it, and when each line is free again.
    std::deque<Timed> outbox;
    Clock::time_point inLineFree{};
    Clock::time_point outLineFree{};
    bool outputBlocked = false;
    int lineNumber = 0;  // counts hang-ups: bytes read from an earlier line are dropped
};

SimulatedBox::SimulatedBox(Options options) : m_impl(std::make_unique<Impl>(std::move(options))) {
    m_impl->protocol.SetOverrange(m_impl->options.fault.kind == FaultSpec::Kind::Overrange);
    m_impl->protocol.SetDut(m_impl->options.dut);
    m_impl->protocol.SetSkew(m_impl->options.skewSeconds);
    m_impl->fault = m_impl->options.fault;
}

SimulatedBox::~SimulatedBox() { Stop(); }

bool SimulatedBox::Start() {
    Impl& d = *m_impl;
    if (d.thread.joinable()) return true;
    if (!OpenPty(d.pty)) return false;
    d.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d.wakeFd < 0) {
        ClosePty(d.pty);
        return false;
    }
    if (!d.options.traceFile.empty()) {
        d.traceFile = std::fopen(d.options.traceFile.c_str(), "w");
        d.traceStart = Clock::now();
    }
    {
        std::lock_guard lock(d.mutex);
        d.devicePath = d.pty.slavePath;
    }
    d.stopping = false;
    d.thread = std::thread([&d] { d.Serve(); });
    return true;
}

void SimulatedBox::Stop() {
    Impl& d = *m_impl;
    if (!d.thread.joinable()) return;
    d.stopping = true;
    const std::uint64_t one = 1;
    (void)!write(d.wakeFd, &one, sizeof one);
    d.thread.join();
    close(d.wakeFd);
    d.wakeFd = -1;
    ClosePty(d.pty);
    if (d.traceFile != nullptr) std::fclose(d.traceFile);
    d.traceFile = nullptr;
}

std::string SimulatedBox::DevicePath() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->devicePath;
}

std::vector<TraceEntry> SimulatedBox::Trace() const {
    std::lock_guard lock(m_impl->mutex);
    return {m_impl->trace.begin(), m_impl->trace.end()};
}

void SimulatedBox::ClearTrace() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->trace.clear();
}

std::vector<std::uint8_t> SimulatedBox::HostBytes() const {
    std::lock_guard lock(m_impl->mutex);
    std::vector<std::uint8_t> bytes;
    for (const auto& e : m_impl->trace)
        if (e.fromHost) bytes.push_back(e.byte);
    return bytes;
}

SimulatedBox::OutputState SimulatedBox::Outputs() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->protocol.Outputs();
}

bool SimulatedBox::HangUpNow() {
    Impl& d = *m_impl;
    if (!d.thread.joinable()) return false;
    std::unique_lock lock(d.hangupMutex);
    d.hangupRequested = true;
    const std::uint64_t one = 1;
    (void)!write(d.wakeFd, &one, sizeof one);
    d.hangupDone.wait(lock, [&d] { return !d.hangupRequested.load(); });
    return true;
}

void SimulatedBox::SetFault(FaultSpec fault) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->fault = fault;
    m_impl->hostBytesCounted = 0;
    m_impl->silentUntil = {};
    m_impl->protocol.SetOverrange(fault.kind == FaultSpec::Kind::Overrange);
}

// Caller holds `mutex`.
void SimulatedBox::Impl::Record(bool fromHost, std::uint8_t byte) {
    trace.push_back({fromHost, byte});
    if (trace.size() > options.traceLimit) trace.pop_front();
    if (traceFile != nullptr) {
        const double seconds = std::chrono::duration<double>(Clock::now() - traceStart).count();
        std::fprintf(traceFile, "%s\n", wire_trace::FormatLine(fromHost, byte, seconds).c_str());
    }
}

void SimulatedBox::Impl::Serve() {
    // Paced bytes are due at exact moments, one byte time (95 us) apart. The default slack of
    // 50 us that the system may add to every timed wake-up would stretch each group of a
    // memory read by up to half a byte time, so this thread asks for none.
    (void)prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    while (!stopping) {
        auto now = Clock::now();
        EndSampling(now);
        WriteDue(now);

        // Sleep until the next byte is due on either line, the sampling ends, the host
        // writes, or Stop wakes us.
        std::optional<Clock::time_point> next;
        auto consider = [&next](Clock::time_point t) {
            if (!next || t < *next) next = t;
        };
        if (!outbox.empty() && !outputBlocked) consider(outbox.front().due);
        {
            std::lock_guard lock(mutex);
            if (auto end = protocol.SamplingEndsAt()) consider(*end);
        }
        now = Clock::now();
        if (traceFile != nullptr && (!next || *next - now > std::chrono::milliseconds(1)))
            std::fflush(traceFile);

        pollfd fds[2] = {{pty.master, static_cast<short>(POLLIN | (outputBlocked ? POLLOUT : 0)), 0},
                         {wakeFd, POLLIN, 0}};
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (options.exactTiming) {
            timeoutPtr = &timeout;  // look again at once
        } else if (next) {
            const auto wait = std::max(Clock::duration::zero(), *next - now);
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeoutPtr = &timeout;
        }
        const int ready = ppoll(fds, 2, timeoutPtr, nullptr);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) {
            // Stop (the loop condition ends it) or HangUpNow.
            std::uint64_t wakes = 0;
            (void)!read(wakeFd, &wakes, sizeof wakes);
            if (hangupRequested) {
                HangUp();
                std::lock_guard lock(hangupMutex);
                hangupRequested = false;
                hangupDone.notify_all();
            }
            continue;
        }
        if (fds[0].revents & POLLOUT) outputBlocked = false;
        if (fds[0].revents & POLLIN) ReadHost(Clock::now());
        if ((fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLIN)) {
            // Should not happen while we hold the slave open; do not spin if it does.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (traceFile != nullptr) std::fflush(traceFile);
    // A HangUpNow that raced with Stop must not wait for a loop that has ended.
    std::lock_guard lock(hangupMutex);
    hangupRequested = false;
    hangupDone.notify_all();
}

void SimulatedBox::Impl::ReadHost(Clock::time_point now) {
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = read(pty.master, buffer, sizeof buffer);
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) {
            // Paced, a byte is there when the line has carried it, one byte time after the
            // previous one at the earliest. It is handled at once but answered as of that
            // moment, which saves a wake-up per byte without changing what the host sees.
            Clock::time_point due = now;
            if (!options.fast && !options.noPace) due = std::max(now, inLineFree) + kByteTime;
            inLineFree = due;
            const int line = lineNumber;
            HandleHostByte({due, buffer[i]});
            if (lineNumber != line) return;  // hung up: the rest was sent on the old line
        }
        if (n < static_cast<ssize_t>(sizeof buffer)) return;
    }
}

void SimulatedBox::Impl::EndSampling(Clock::time_point now) {
    std::lock_guard lock(mutex);
    EndSamplingLocked(now);
}

// Caller holds `mutex`.
void SimulatedBox::Impl::EndSamplingLocked(Clock::time_point now) {
    std::vector<std::uint8_t> answer;
    if (auto end = protocol.SamplingEndsAt(); end && *end <= now) {
        protocol.Tick(now, answer);
        Queue(answer, *end);
    }
}

void SimulatedBox::Impl::HandleHostByte(const Timed& in) {
    std::vector<std::uint8_t> answer;
    std::unique_lock lock(mutex);
    Record(true, in.byte);
    const bool counted = fault.kind == FaultSpec::Kind::NoEchoAfter ||
                         fault.kind == FaultSpec::Kind::StallAfter ||
                         fault.kind == FaultSpec::Kind::HangupAfter;
    const bool triggered = counted && ++hostBytesCounted > fault.afterBytes;
    if (triggered && fault.kind == FaultSpec::Kind::HangupAfter) {
        fault = {};
        lock.unlock();
        HangUp();
        return;
    }
    if (triggered && fault.kind == FaultSpec::Kind::StallAfter) {
        silentUntil = in.due + kStallTime;
        fault = {};
    }
    // A block that was complete before this byte arrived has sent its completion byte first.
    EndSamplingLocked(in.due);
    protocol.OnHostByte(in.byte, in.due, answer);
    Queue(answer, in.due);
}

// Caller holds `mutex`. Answers produced at `at` go on the line in order, one byte time
// each when paced. The faults that silence or garble the box act here, so that they cover
// the completion byte and memory answers as well as the echoes.
void SimulatedBox::Impl::Queue(const std::vector<std::uint8_t>& bytes, Clock::time_point at) {
    if (fault.kind == FaultSpec::Kind::NoEchoAfter && hostBytesCounted > fault.afterBytes) return;
    if (at < silentUntil) return;
    const bool paced = !options.fast && !options.noPace;
    for (std::uint8_t b : bytes) {
        Clock::time_point due = at;
        if (paced) due = std::max(at, outLineFree) + kByteTime;
        outLineFree = due;
        if (fault.kind == FaultSpec::Kind::GarbageEcho) b = static_cast<std::uint8_t>(~b);
        outbox.push_back({due, b});
    }
}

void SimulatedBox::Impl::WriteDue(Clock::time_point now) {
    if (outputBlocked || pty.master < 0) return;
    std::uint8_t buffer[4096];
    std::size_t count = 0;
    for (auto it = outbox.begin(); it != outbox.end() && it->due <= now && count < sizeof buffer; ++it)
        buffer[count++] = it->byte;
    if (count == 0) return;
    // The lock covers the write as well as the trace entries, so that a host which has
    // read a byte always finds it in the trace.
    std::lock_guard lock(mutex);
    const ssize_t n = write(pty.master, buffer, count);
    if (n < 0) {
        // The slave's input queue is full (the host is not reading): wait until it drains.
        if (errno == EAGAIN) outputBlocked = true;
        return;
    }
    for (ssize_t i = 0; i < n; ++i) {
        Record(false, outbox.front().byte);
        outbox.pop_front();
    }
    if (static_cast<std::size_t>(n) < count) outputBlocked = true;
}

void SimulatedBox::Impl::HangUp() {
    // Open the new line first, so that it never gets the old line's number while the
    // host may still hold that open, and publish its path before the host can see the
    // hang-up and look for it.
    PtyPair fresh;
    const bool ok = OpenPty(fresh);
    {
        std::lock_guard lock(mutex);
        protocol.ResetLine();
        devicePath = ok ? fresh.slavePath : std::string();
    }
    outbox.clear();
    outputBlocked = false;
    ++lineNumber;
    ClosePty(pty);  // the host sees the hang-up now
    if (ok) pty = fresh;
}

}  // namespace sim
