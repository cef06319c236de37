// The sweep runner: output commands, settling, acquisition runs and fits, point by point.
#include "response/sweep_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "control/output_codes.h"
#include "control/output_commands.h"
#include "device/protocol.h"
#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "engine/run_failure.h"
#include "response/sine_fit.h"

namespace response {

namespace {

// The settle wait looks at the stop flag this often.
constexpr auto kSettleSlice = std::chrono::milliseconds(5);

// A count rather than a flag, so that one sweep ending does not hide another that is still
// running.
std::atomic<int> g_sweepsRunning{0};

// Counts a sweep from the start of Run to its return, whichever way it returns.
struct RunningSweep {
    RunningSweep() { g_sweepsRunning.fetch_add(1); }
    ~RunningSweep() { g_sweepsRunning.fetch_sub(1); }
    // A copy would count down on destruction without having counted up, leaving the total too low.
    RunningSweep(const RunningSweep&) = delete;
    RunningSweep& operator=(const RunningSweep&) = delete;
};

std::string Hertz(double hertz) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g Hz", hertz);
    return text;
}

// One block, one run of the program's acquisition, prepared and launched on this thread.
bool StartHere(const RunRequest& request) {
    // The runner does its own averaging: it starts one run per block and hands the fits to
    // CombineBlocks, so the acquisition must not average as well.
    theRecord.averagesRequested = 1;
    return PrepareRun(request) == PrepareResult::Ready && LaunchRun();
}

}  // namespace

int SweepsRunning() { return g_sweepsRunning.load(); }

SweepRunner::SweepRunner(SweepPlan plan, std::string portName, Calibration calibration)
    : m_plan(std::move(plan)), m_port(std::move(portName)), m_calibration(std::move(calibration)) {}

// The flag must be set before RequestStop. Run looks at the flag after launching: either it sees
// it and repeats the request, or the flag came later and the request below reaches a run already
// prepared. In the other order a stop could be lost. m_stop is never set back, so a stopped runner
// stays stopped.
void SweepRunner::Stop() {
    m_stop.store(true);
    RequestStop();
}

// Returns a copy because Run may add to and unwrap the list as soon as the lock is released.
std::vector<ResponsePoint> SweepRunner::Points() const {
    std::lock_guard lock(m_mutex);
    return m_points;
}

std::size_t SweepRunner::PointsDone() const {
    std::lock_guard lock(m_mutex);
    return m_points.size();
}

// The point being measured counts in full until it is stored, so the value falls in whole points.
// The plan is const and needs no lock.
double SweepRunner::SecondsLeft() const {
    const std::size_t done = PointsDone();
    double left = 0.0;
    for (std::size_t i = done; i < m_plan.points.size(); ++i) left += m_plan.points[i].seconds;
    return left;
}

// True when the time has passed, false when a stop ended the wait. The steady clock keeps changes
// of the system time from stretching or cutting it.
bool SweepRunner::Settle(double seconds) const {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    while (!m_stop.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        // Sleeps in slices so a stop is noticed soon; a 12 ms wait is split into roughly 5, 5 and
        // 2 ms.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kSettleSlice));
    }
    return false;
}

// Takes a zero-based index and reports it from one: index 6 of 31 reads "at point 7 of 31". An
// index equal to the number of points means the failure belongs to no point, and the detail stays
// as it is.
SweepOutcome SweepRunner::Failure(SweepStatus status, const std::string& message, const std::string& detail,
                                  std::size_t point) const {
    SweepOutcome outcome;
    outcome.status = status;
    outcome.message = message;
    outcome.detail = detail;
    if (point < m_plan.points.size()) {
        const std::string where = "at point " + std::to_string(point + 1) + " of " +
                                  std::to_string(m_plan.points.size()) + ", " + Hertz(m_plan.points[point].hertz);
        outcome.detail = outcome.detail.empty() ? where : outcome.detail + " (" + where + ")";
    }
    return outcome;
}

// Sets the outputs once, then for each point sends the frequency, settles, runs and fits the
// blocks, and stores the combined result. A point is stored after its last block, so a stop or
// failure midway drops that point and keeps the earlier ones.
SweepOutcome SweepRunner::Run(const std::function<void(std::size_t)>& onPoint) {
    const RunningSweep running;
    const SweepSettings& s = m_plan.settings;
    std::string detail;
    // The generator's amplitude and offset once for the whole sweep; DAC1 and DAC2 are the
    // user's and stay as they are.
    std::vector<std::uint8_t> setup = proto::DacCommand(static_cast<std::uint8_t>(DacChannel::Amplitude),
                                                        DacCode(DacChannel::Amplitude, s.amplitude));
    const auto offset = proto::DacCommand(static_cast<std::uint8_t>(DacChannel::Dac4), DacCode(DacChannel::Dac4, s.offset));
    setup.insert(setup.end(), offset.begin(), offset.end());
    if (const OutputResult r = SendToBox(m_port, setup, &detail); r != OutputResult::Ok)
        return Failure(r == OutputResult::OpenFailed ? SweepStatus::PortFailed : SweepStatus::LinkFailed,
                       OutputResultMessage(r), detail, m_plan.points.size());

    RunRequest request;
    request.portName = m_port;
    // The reference input goes in the low byte and the response input, renumbered from 5..8 to
    // 1..4, in the next: inputs 1 and 5 give 1 | (1 << 8) = 257.
    request.channelCode = s.refInput | ((s.responseInput - 4) << 8);
    for (std::size_t i = 0; i < m_plan.points.size(); ++i) {
        const PointPlan& point = m_plan.points[i];
        if (m_stop.load()) return {SweepStatus::Stopped, {}, {}};
        const auto command = proto::SetFrequencyCommand(point.word, proto::kTargetSineGenerator);
        if (const OutputResult r = SendToBox(m_port, command, &detail); r != OutputResult::Ok)
            return Failure(r == OutputResult::OpenFailed ? SweepStatus::PortFailed : SweepStatus::LinkFailed,
                           OutputResultMessage(r), detail, i);
        if (!Settle(point.settle)) return {SweepStatus::Stopped, {}, {}};

        std::vector<BlockFits> blocks;
        // One block over range marks the whole point, so this is not reset between blocks.
        bool overrange = false;
        std::vector<double> a(point.samples), b(point.samples);
        for (int block = 0; block < s.averages; ++block) {
            if (m_stop.load()) return {SweepStatus::Stopped, {}, {}};
            request.samplesPerBlock = point.samples;
            request.rate = point.rate;
            if (!(m_launcher.start ? m_launcher.start(request) : StartHere(request))) {
                // A launcher may also return false because the sweep was stopped, which must not
                // be reported as a failure.
                if (m_stop.load()) return {SweepStatus::Stopped, {}, {}};
                return Failure(SweepStatus::Failed, "Communication with the box failed",
                               "an acquisition run could not be started", i);
            }
            // Preparing a run clears the engine's stop flag: a Stop that came between the check
            // above and the launch would be lost, and the block run to its end. Raised again.
            if (m_stop.load()) RequestStop();
            if (m_launcher.wait)
                m_launcher.wait();
            else
                JoinRun();
            // Read after the wait, when the run's status is final. The values compared with == are
            // tested before the single bits, and a failed link before a stop, so a link lost while
            // stopping is still reported.
            const int status = theRecord.status.load();
            if (status == STATUS_PORT_FAILED)
                return Failure(SweepStatus::PortFailed, "Can't open communication port", RunFailure(), i);
            if (status == STATUS_NO_MEMORY || status == STATUS_BAD_PARAMETERS)
                return Failure(SweepStatus::Failed, "Communication with the box failed",
                               status == STATUS_NO_MEMORY ? "no memory for the block" : "the run refused its parameters",
                               i);
            if (status & STATUS_LINK_FAILED)
                return Failure(SweepStatus::LinkFailed, "Communication with the box failed", RunFailure(), i);
            // The flag counts even if the block ran to its end, so a late stop discards the block.
            if ((status & STATUS_STOPPED) || m_stop.load()) return {SweepStatus::Stopped, {}, {}};
            if (status & STATUS_OVERRANGE) overrange = true;
            {
                // The lock covers the copying alone; the fits below work on the copies and do not
                // hold it up.
                CSingleLock lock(&seriesLock, true);
                std::copy_n(theRecord.timeSeries1, point.samples, a.begin());
                std::copy_n(theRecord.timeSeries2, point.samples, b.begin());
            }
            // Needs the frequency and rate the box really uses. A request for 1 Hz gives about
            // 0.978 Hz, and fitting at 1 Hz would drift by 0.18 of a period over 8 periods.
            const SineFit x = FitSine(a.data(), a.size(), point.hertz, point.actualRate);
            const SineFit y = FitSine(b.data(), b.size(), point.hertz, point.actualRate);
            blocks.push_back({x.phasor, y.phasor, x.residualRms, y.residualRms});
        }
        ResponsePoint measured = CombineBlocks(point.requestedHz, point.hertz, blocks, overrange);
        // Divided before the point joins the list, so UnwrapSweep works on the calibrated
        // response. Without a calibration the measured ratio stays.
        if (!m_calibration.empty()) measured.h /= m_calibration.At(measured.hertz);
        {
            // Adding and unwrapping share one lock, so Points never returns a list whose newest
            // point has not been through UnwrapSweep.
            std::lock_guard lock(m_mutex);
            m_points.push_back(measured);
            UnwrapSweep(m_points);
        }
        // Called after the lock is released: a callback that asks for Points or SecondsLeft takes
        // the same non-recursive mutex and would otherwise deadlock.
        if (onPoint) onPoint(i);
    }
    return {SweepStatus::Complete, {}, {}};
}

}  // namespace response
