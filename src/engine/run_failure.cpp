/*
 * One text guarded by a mutex, both function-local statics built on first use, so even a call
 * during static initialisation finds them ready.
 */
#include "engine/run_failure.h"

#include <mutex>

namespace {
std::mutex& FailureMutex() {
    static std::mutex mutex;
    return mutex;
}
std::string& Failure() {
    static std::string text;
    return text;
}
}  // namespace

void SetRunFailure(const std::string& detail) {
    std::lock_guard lock(FailureMutex());
    Failure() = detail;
}

void ClearRunFailure() { SetRunFailure({}); }

std::string RunFailure() {
    std::lock_guard lock(FailureMutex());
    return Failure();
}
