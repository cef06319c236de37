#pragma once
// The handle of the one acquisition worker thread. Unlike a fire-and-forget thread, the
// handle is kept so that the program can wait for the worker before it tears down the data
// the worker writes (closing the window during a run, test teardown).
#include <thread>

class WorkerThread {
public:
    using Procedure = unsigned (*)(void*);

    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread() { Join(); }

    // Starts `procedure(argument)` on a new thread. A previous worker that has ended is
    // joined first. Returns false when the thread cannot be created.
    bool Begin(Procedure procedure, void* argument);

    // Waits for the worker to end; returns at once when none was started.
    void Join();

    bool Joinable() const { return m_thread.joinable(); }

private:
    std::thread m_thread;
};
