/*
 * Hands run requests from the sweep thread to the user-interface thread through a single slot
 * guarded by m_mutex. Start fills the slot, writes to the eventfd and waits; the notifier then
 * calls Serve, which launches the run and signals the answer. With one slot, only one Start may
 * wait at a time.
 */
#include "shell/ui_thread_launch.h"

#include <QSocketNotifier>
#include <chrono>
#include <cstdint>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

#include "engine/measurement_record.h"

CUiThreadLaunch::CUiThreadLaunch(QObject* parent) : QObject(parent) {
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wake >= 0) {
        m_notifier = new QSocketNotifier(m_wake, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &CUiThreadLaunch::Serve);
    }
}

CUiThreadLaunch::~CUiThreadLaunch() {
    // Goes first, so that the notifier never watches a closed descriptor.
    delete m_notifier;
    if (m_wake >= 0) ::close(m_wake);
}

response::RunLauncher CUiThreadLaunch::For(const response::SweepRunner& runner) {
    response::RunLauncher launcher;
    launcher.start = [this, &runner](const RunRequest& request) { return Start(request, runner); };
    launcher.wait = [] {
        while (theRecord.running.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    return launcher;
}

bool CUiThreadLaunch::Start(const RunRequest& request, const response::SweepRunner& runner) {
    // Without a descriptor nothing could wake the user-interface thread: the run is not started
    // and the sweep ends as one whose run could not be started.
    if (m_wake < 0) return false;
    std::unique_lock lock(m_mutex);
    m_request = request;
    m_asked = true;
    m_answer = false;
    const std::uint64_t one = 1;
    if (::write(m_wake, &one, sizeof one) != sizeof one) {
        m_asked = false;
        return false;
    }
    while (!m_answer) {
        // A stop does not signal m_answered, so it is polled every 10 ms.
        if (runner.StopRequested()) {
            m_asked = false;
            return false;
        }
        m_answered.wait_for(lock, std::chrono::milliseconds(10));
    }
    return m_launched;
}

void CUiThreadLaunch::Serve() {
    std::uint64_t count = 0;
    // Reading resets the counter; the next read fails at once because the descriptor is
    // non-blocking, which ends the loop.
    while (::read(m_wake, &count, sizeof count) == sizeof count) {
    }
    std::lock_guard lock(m_mutex);
    if (!m_asked) return;
    m_asked = false;
    // A run already under way (a log, a document's Start) is never disturbed.
    m_launched = false;
    if (theRecord.running.load() == 0) {
        theRecord.averagesRequested = 1;
        m_launched = PrepareRun(m_request) == PrepareResult::Ready && LaunchRun();
    }
    m_answer = true;
    m_answered.notify_all();
}
