#pragma once
// Carrying out a planned sweep with the box: for each point the generator's frequency (an
// output command), the settle time, then one run per block through the program's own
// acquisition (PrepareRun, LaunchRun, JoinRun: the worker and the protocol every measurement
// uses), and the sine fits of both channels at the point's actual frequency.
//
// Thread contract: Run belongs to one thread (it starts and waits for the acquisition runs,
// so no other run may be started meanwhile). By default that thread also prepares and launches
// each run and joins its worker; a program whose user-interface thread reads the record's run
// parameters freely (the window) must prepare and launch there instead, and passes a
// RunLauncher that does so. Stop may be called from any thread and from a
// signal handler (one lock-free store and RequestStop). Points() may be called from any
// thread; the points are guarded by the runner's mutex.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "response/calibration.h"
#include "response/response_point.h"
#include "response/sweep_plan.h"

struct RunRequest;

namespace response {

// How the runner starts one block's acquisition run and waits for its end. `start` prepares
// and launches the run (true once the worker is on its way; false when it could not start or
// the sweep was stopped before it did); `wait` returns once the run has ended (its status is
// then final). An empty member takes the default: PrepareRun and LaunchRun, and JoinRun, on
// the runner's own thread.
struct RunLauncher {
    std::function<bool(const RunRequest&)> start;
    std::function<void()> wait;
};

enum class SweepStatus {
    Complete,
    Stopped,     // by Stop: the points measured so far are kept
    PortFailed,  // the port could not be opened
    LinkFailed,  // the box stopped answering: the points measured so far are kept
    Failed,      // the run could not be started (another run is active, no memory)
};

struct SweepOutcome {
    SweepStatus status = SweepStatus::Complete;
    // For a failure: the program's message ("Can't open communication port", "Communication
    // with the box failed") and what exactly failed ("no echo for byte 0x46 (1 of 7) of the 'F'
    // command within 3 s", with the point: "at point 7 of 31, 99.99 Hz").
    std::string message;
    std::string detail;
};

// How many sweeps are running now (any thread). The window disables what would start a run of
// its own or talk to the box meanwhile: the sweep's runs use the program's one acquisition thread
// and its port.
int SweepsRunning();

class SweepRunner {
public:
    SweepRunner(SweepPlan plan, std::string portName, Calibration calibration = {});

    // Measures the plan's points in order; `onPoint` is called on this thread after each
    // point with the index of the point just measured. Returns when the sweep is complete,
    // stopped or failed; the points measured are kept in every case.
    SweepOutcome Run(const std::function<void(std::size_t index)>& onPoint = {});

    // Before Run: how each block's run is started and waited for.
    void SetLauncher(RunLauncher launcher) { m_launcher = std::move(launcher); }

    void Stop();
    bool StopRequested() const { return m_stop.load(); }

    // The points so far, calibrated and unwrapped (a copy, under the mutex).
    std::vector<ResponsePoint> Points() const;
    std::size_t PointsDone() const;
    const SweepPlan& Plan() const { return m_plan; }
    const Calibration& GetCalibration() const { return m_calibration; }
    // The plan's predicted time of the points not yet measured (s).
    double SecondsLeft() const;

private:
    bool Settle(double seconds) const;
    SweepOutcome Failure(SweepStatus status, const std::string& message, const std::string& detail,
                         std::size_t point) const;

    const SweepPlan m_plan;
    const std::string m_port;
    const Calibration m_calibration;
    RunLauncher m_launcher;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;           // guards m_points
    std::vector<ResponsePoint> m_points;  // [m_mutex]
};

}  // namespace response
