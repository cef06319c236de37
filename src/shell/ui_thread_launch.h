#pragma once
// Launching a sweep's acquisition runs on the user-interface thread.
//
// Preparing a run writes the record's run parameters (N, rate, axes, channels), which the views
// and the status bar read on the user-interface thread without a lock; so a sweep running on a
// thread of its own may not prepare its runs itself. Its launcher asks this object instead and
// waits for the answer: the request and the answer pass under one mutex, and a descriptor wakes
// the event loop (no Qt object crosses threads). The sweep thread then waits for the run by the
// record's `running` flag and leaves joining the worker to the user-interface thread (the next
// launch, or the program's end), its only joiner.
//
// Thread contract: the object belongs to the user-interface thread, whose event loop must run
// for a launch to happen. The launcher's `start` and `wait` run on the sweep thread. A start
// gives up (false) once the runner is stopped, so that the user-interface thread, joining the
// sweep thread after a Stop, never waits for itself; a request left behind then does nothing.
#include <QObject>
#include <condition_variable>
#include <mutex>

#include "engine/run_control.h"
#include "response/sweep_runner.h"

class QSocketNotifier;

class CUiThreadLaunch : public QObject {
public:
    explicit CUiThreadLaunch(QObject* parent = nullptr);
    ~CUiThreadLaunch() override;
    CUiThreadLaunch(const CUiThreadLaunch&) = delete;
    CUiThreadLaunch& operator=(const CUiThreadLaunch&) = delete;

    // The launcher to give `runner`; this object must outlive the runner's Run.
    response::RunLauncher For(const response::SweepRunner& runner);

private:
    bool Start(const RunRequest& request, const response::SweepRunner& runner);
    void Serve();

    int m_wake = -1;  // eventfd: readable while a request waits
    QSocketNotifier* m_notifier = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_asked = false;     // a request waits                          [m_mutex]
    bool m_answer = false;    // the request has been answered            [m_mutex]
    bool m_launched = false;  // its answer: the worker is on its way     [m_mutex]
    RunRequest m_request;     //                                          [m_mutex]
};
