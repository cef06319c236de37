#pragma once
// The one way the tests wait for something another thread or process does: poll a condition
// until it holds or a limit passes. The end-to-end tests sleep between polls; the window tests
// run the Qt event loop there (gui_test_support.h), so that the frame sees the run end.
#include <chrono>
#include <functional>
#include <thread>

// What the plain tests do between two polls.
inline void SleepBetweenPolls() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// True once `done` holds; false when `limit` passes first. `between` runs after every poll
// that found `done` false.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20),
                      const std::function<void()>& between = SleepBetweenPolls) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        between();
    }
    return true;
}
