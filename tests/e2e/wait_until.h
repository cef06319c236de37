#pragma once
// Waiting on another thread or process by polling: the fault tests watch the record and the
// simulated box, neither of which signals a waiter.
#include <chrono>
#include <functional>
#include <thread>

// True once `done` holds; false when `limit` passes first.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
