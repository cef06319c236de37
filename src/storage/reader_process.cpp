#include "storage/reader_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <utility>

// Sanitizers reserve terabytes of shadow address space: an address-space limit would make
// every allocation of theirs fail. Their builds rely on the time limit alone.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QEL_NO_ADDRESS_LIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QEL_NO_ADDRESS_LIMIT 1
#endif
#endif
#ifdef QEL_NO_ADDRESS_LIMIT
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

constexpr char kFinished = 'F';

#ifndef QEL_NO_ADDRESS_LIMIT
// The address space the process already has, so that the child's limit is an allowance on
// top of it (a fork starts with all of its parent's mappings).
std::size_t AddressSpaceNow() {
    std::FILE* statm = std::fopen("/proc/self/statm", "re");
    if (statm == nullptr) return 0;
    unsigned long pages = 0;
    const int got = std::fscanf(statm, "%lu", &pages);
    std::fclose(statm);
    return got == 1 ? pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}
#endif

// `addressSpace`: the caller's at the fork (0 when not known), read by the caller: every page
// the child first touches costs it a fault (a copy of the caller's page), so it does as little
// as it can besides the work.
[[noreturn]] void ChildMain(int reportFd, const std::function<void()>& work, const ChildLimits& limits,
                            std::size_t addressSpace) {
    // Ends with the caller, whatever happens to it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1) ::_exit(3);
    // A fault is reported by its signal; no core file in the user's folder, no handler of the
    // caller's (a crash reporter) run on the child's behalf.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    for (const int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGPIPE}) ::signal(sig, SIG_DFL);
#ifdef QEL_NO_ADDRESS_LIMIT
    // A sanitizer's report in the child is the child's end, not the caller's: no death
    // callback of the caller's (a fuzzer's, which would save the input as its own crash).
    __sanitizer_set_death_callback(nullptr);
#endif
    // Processor time as a second bound, should the caller be stopped and unable to kill us.
    const rlim_t seconds = static_cast<rlim_t>(limits.timeoutMs / 1000 + 2);
    const rlimit cpu{seconds, seconds + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
#ifndef QEL_NO_ADDRESS_LIMIT
    if (addressSpace > 0) {
        const rlimit space{addressSpace + limits.memoryBytes, addressSpace + limits.memoryBytes};
        ::setrlimit(RLIMIT_AS, &space);
    }
#endif
    work();
    const ssize_t written = ::write(reportFd, &kFinished, 1);
    ::_exit(written == 1 ? 0 : 4);
}

// Waits for the child's report within the deadline. true when it finished.
bool AwaitReport(int fd, std::chrono::steady_clock::time_point deadline, bool& timedOut) {
    timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (ready == 0) continue;  // the deadline is checked at the top
        char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        return got == 1 && byte == kFinished;  // 0: the child ended without reporting
    }
}

void Reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// A finished child not yet collected: at most one, collected when the next child is made
// (or by the system when the program ends). Only the thread that opens files touches it.
pid_t g_finished = 0;

void ReapLater(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == 0) g_finished = pid;
}

}  // namespace

SharedArea::SharedArea(std::size_t bytes) {
    void* p =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) {
        m_data = static_cast<std::uint8_t*>(p);
        m_size = bytes;
    }
}

SharedArea::~SharedArea() {
    if (m_data != nullptr) ::munmap(m_data, m_size);
}

void KeepOutOfChildren(const void* begin, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(page - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTFORK);
}

ChildEnd RunInChild(const std::function<void()>& work, const ChildLimits& limits) {
    if (g_finished != 0) {
        Reap(std::exchange(g_finished, 0));
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return ChildEnd::NotStarted;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.timeoutMs);
#ifndef QEL_NO_ADDRESS_LIMIT
    const std::size_t addressSpace = AddressSpaceNow();
#else
    const std::size_t addressSpace = 0;
#endif
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return ChildEnd::NotStarted;
    }
    if (pid == 0) {
        ::close(fds[0]);
        ChildMain(fds[1], work, limits, addressSpace);
    }
    ::close(fds[1]);
    bool timedOut = false;
    const bool finished = AwaitReport(fds[0], deadline, timedOut);
    ::close(fds[0]);
    if (finished) {
        // Its results are complete; it only has its exit ahead. Tearing down its address space
        // takes a while, so it is collected after the caller has gone on with the results.
        ReapLater(pid);
        return ChildEnd::Finished;
    }
    ::kill(pid, SIGKILL);
    Reap(pid);
    return timedOut ? ChildEnd::TimedOut : ChildEnd::Stopped;
}

void FaultOnRequestForTests() {
    const char* fault = std::getenv("QEL_TEST_READER_FAULT");
    if (fault == nullptr) return;
    if (std::strcmp(fault, "crash") == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(fault, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(fault, "loop") == 0) {
        volatile unsigned spin = 0;
        for (;;) spin = spin + 1u;
    } else if (std::strcmp(fault, "allocate") == 0) {
        // As a string length of gigabytes would: more than the child may have.
        for (;;) {
            void* block = std::malloc(256u << 20);
            if (block == nullptr) std::abort();
            std::memset(block, 1, 256u << 20);
        }
    }
}
