// An eventfd as the stop notice. Non-blocking, so lowering an already low notice returns at
// once; close-on-exec, so no child process inherits it.
#include "engine/stop_notice.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace {
// Made during static initialisation, before any run or signal handler can need it: creating
// it on first use would not be safe inside a signal handler.
const int kStopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}  // namespace

int StopNoticeFd() { return kStopFd; }

void RaiseStopNotice() {
    if (kStopFd < 0) return;
    const std::uint64_t one = 1;
    // A counter already at its limit fails with EAGAIN and is readable anyway.
    [[maybe_unused]] const ssize_t written = write(kStopFd, &one, sizeof one);
}

void LowerStopNotice() {
    if (kStopFd < 0) return;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(kStopFd, &count, sizeof count);
}
