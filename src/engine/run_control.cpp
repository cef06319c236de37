#include "engine/run_control.h"

#include <algorithm>
#include <chrono>

#include "engine/device_worker.h"
#include "engine/measurement_record.h"
#include "engine/run_failure.h"
#include "engine/stop_notice.h"
#include "platform/worker_thread.h"

namespace {

// The one acquisition thread of the program. Kept (not detached) so that the program can
// wait for the worker before the data it writes go away. A program that ends while a run is
// still going (returning from main, exit) asks the worker to stop before it waits: otherwise
// the wait would last the rest of the run, minutes for a long averaging, and the box would be
// left in the middle of it. The stop ends the dialogue properly within the port's time-outs.
class AcquisitionThreadAtExit {
public:
    ~AcquisitionThreadAtExit() {
        if (m_thread.Joinable()) RequestStop();
        m_thread.Join();
    }
    WorkerThread& Thread() { return m_thread; }

private:
    WorkerThread m_thread;
};

WorkerThread& AcquisitionThread() {
    static AcquisitionThreadAtExit handle;
    return handle.Thread();
}

}  // namespace

PrepareResult PrepareRun(const RunRequest& request) {
    const int channel1 = request.channelCode & 7;
    const int channel2 = (request.channelCode >> 8) & 7;
    // A code whose bits lie outside the two groups selects nothing either. A refused Start
    // writes nothing: the record keeps the last run whole, with its own N and rate.
    if (channel1 == 0 && channel2 == 0) return PrepareResult::NoChannel;

    stopRequested.store(0);
    LowerStopNotice();
    theRecord.status.store(0);
    ClearRunFailure();
    theRecord.samplesPerBlock = request.samplesPerBlock;
    theRecord.rate = request.rate;

    // The axes and spectra have the record's fixed capacity; a block size beyond it is
    // refused later by the worker, and must not write past the arrays here.
    const int n = std::clamp(request.samplesPerBlock, 0, MAX_SAMPLES);
    const double rate = request.rate;
    for (int i = 0; i < n; ++i) {
        theRecord.timeAxis[i] = i / rate;
        theRecord.frequencyAxis[i] = (rate * i) / request.samplesPerBlock;
    }
    {
        CSingleLock lock(&spectrumLock, true);
        std::fill_n(theRecord.spectrum1, n, 0.0);
        std::fill_n(theRecord.spectrum2, n, 0.0);
        std::fill_n(theRecord.crossRe, n / 2, 0.0);
        std::fill_n(theRecord.crossIm, n / 2, 0.0);
        theRecord.crossValid = 0;
        ++theRecord.spectrumSerial;
    }
    {
        CSingleLock lock(&seriesLock, true);
        theRecord.triggered = 0;
        theRecord.triggerPoint = 0.0;
        theRecord.triggerSamples = 0;
        theRecord.triggeredBlocks = 0;
        ++theRecord.seriesSerial;
    }
    theRecord.channel1 = channel1;
    theRecord.channel2 = channel2;
    theRecord.window = request.window;
    theRecord.averaging = request.averaging;
    theRecord.continuous = request.continuous ? 1 : 0;
    theRecord.trigger = request.trigger;
    runPortName = request.portName;
    return PrepareResult::Ready;
}

bool LaunchRun() {
    // Claiming the flag and launching are one step: a second launch while a run is active
    // is refused and leaves that run alone.
    int idle = 0;
    if (!theRecord.running.compare_exchange_strong(idle, 1)) return false;
    // Kept for the measurement file: averagesRequested goes back to 1 when the run ends.
    theRecord.runAverages = theRecord.averagesRequested;
    theRecord.runStarted = UtcSecondsNow();
    theRecord.runFinished = 0;
    if (!AcquisitionThread().Begin(&DeviceWorker, &theRecord)) {
        theRecord.running.store(0);
        return false;
    }
    return true;
}

long long UtcSecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void RequestStop() {
    stopRequested.store(1);
    RaiseStopNotice();
}

void JoinRun() { AcquisitionThread().Join(); }
