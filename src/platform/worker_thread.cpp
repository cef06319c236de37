/*
 * Keeps one thread handle, joined before reuse because assigning over a joinable std::thread
 * terminates the program.
 */
#include "worker_thread.h"

#include <system_error>

bool WorkerThread::Begin(Procedure procedure, void* argument) {
    Join();
    try {
        m_thread = std::thread([procedure, argument] { procedure(argument); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void WorkerThread::Join() {
    // Called on the worker itself, this skips the join, which would fail as a deadlock.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}
