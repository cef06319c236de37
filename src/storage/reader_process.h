#pragma once
// Running a piece of work in a short-lived child process, for work whose code we do not trust
// to end well on hostile input (the HDF5 library on a damaged file): a crash, an endless loop
// or a runaway allocation ends the child, never the program.
//
// The child is a fork of the caller: it sees the caller's memory as it was (copy-on-write)
// and hands its results back through a shared mapping made before the fork. It runs with
// a memory limit (address space; not in sanitizer builds, whose shadow memory the limit would
// break), no core dumps, default handlers for the fault signals, and is killed when the caller
// dies or the time limit passes. It never returns into the caller's code: it ends with _exit,
// so no buffered output and no exit handler of the caller runs twice.
//
// Thread rules: the child runs only the calling thread. The work may use the C library's
// allocator (which survives fork) and libraries that no other thread of the caller was inside
// at the fork: HDF5 here, which this program calls from one thread at a time.
#include <cstddef>
#include <cstdint>
#include <functional>

struct ChildLimits {
    int timeoutMs = 10000;                  // wall-clock time before the child is killed
    std::size_t memoryBytes = 1024u << 20;  // address space the child may add to the caller's
};

enum class ChildEnd {
    Finished,   // the work returned and its results are in the shared mapping
    Stopped,    // the child died (a signal, a failed allocation that aborted, an exit of its own)
    TimedOut,   // killed after timeoutMs
    NotStarted  // no child could be made (no memory, no processes left); nothing ran
};

// Memory shared between the caller and the child: zero-filled, reserved without being
// committed, so only what the child writes costs memory. Unmapped by the destructor.
class SharedArea {
public:
    explicit SharedArea(std::size_t bytes);
    ~SharedArea();
    SharedArea(const SharedArea&) = delete;
    SharedArea& operator=(const SharedArea&) = delete;
    bool ok() const { return m_data != nullptr; }
    std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

// Leaves the whole pages of [begin, begin + bytes) out of every child made later (madvise
// MADV_DONTFORK): for large arrays the child never reads. A fork then neither copies their
// page tables nor makes the caller's next write to each of their pages a copy-on-write fault.
// The child must not touch them.
void KeepOutOfChildren(const void* begin, std::size_t bytes);

// Runs `work` in a child and waits for it within the limits. `work` writes its results into
// memory shared with the caller (a SharedArea) and returns; the child then reports that it
// finished and ends. A child that finished is collected (waitpid) at the next call rather than
// waited for now. Called from one thread at a time.
ChildEnd RunInChild(const std::function<void()>& work, const ChildLimits& limits);

// For the tests of the readers' children: when QEL_TEST_READER_FAULT names one ("crash",
// "abort", "loop", "allocate": beyond the child's memory), the fault the HDF5 library could
// have on a hostile file happens here. Called by the readers in their child, after the library
// opened the file; nothing happens without the variable.
void FaultOnRequestForTests();
