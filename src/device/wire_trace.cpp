#include "device/wire_trace.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace wire_trace {

namespace {

using Clock = std::chrono::steady_clock;

// The file and its start time are guarded by `mutex`; `active` lets a port that is not traced
// pass with one atomic load per transfer.
struct Trace {
    std::mutex mutex;
    std::FILE* file = nullptr;
    Clock::time_point start{};
    std::atomic<bool> active{false};
};

Trace& TheTrace() {
    // Never destroyed: a worker that records while the program exits must not find it gone.
    static Trace* trace = new Trace;
    return *trace;
}

void CloseLocked(Trace& t) {
    t.active.store(false);
    if (t.file != nullptr) std::fclose(t.file);
    t.file = nullptr;
}

}  // namespace

bool Start(const std::string& path, std::string& error) {
    Trace& t = TheTrace();
    std::lock_guard lock(t.mutex);
    CloseLocked(t);
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    t.file = file;
    t.start = Clock::now();
    t.active.store(true);
    return true;
}

void Stop() {
    Trace& t = TheTrace();
    std::lock_guard lock(t.mutex);
    CloseLocked(t);
}

bool Active() { return TheTrace().active.load(std::memory_order_relaxed); }

void Record(bool toBox, const std::uint8_t* bytes, std::size_t count) {
    Trace& t = TheTrace();
    if (!t.active.load(std::memory_order_relaxed) || count == 0) return;
    std::lock_guard lock(t.mutex);
    if (t.file == nullptr) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - t.start).count();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string line = FormatLine(toBox, bytes[i], seconds);
        std::fprintf(t.file, "%s\n", line.c_str());
    }
    // A field report is often taken after a crash or a hang: what reached the wire must be in
    // the file by then.
    std::fflush(t.file);
}

std::string FormatLine(bool toBox, std::uint8_t byte, double seconds) {
    char line[48];
    std::snprintf(line, sizeof line, "%c %02X %.6f", toBox ? '>' : '<', byte, seconds);
    return line;
}

}  // namespace wire_trace
