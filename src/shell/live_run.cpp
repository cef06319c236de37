#include "shell/live_run.h"

#include <string>

#include "engine/measurement_data.h"
#include "engine/measurement_record.h"

namespace live_run {
namespace {
std::shared_ptr<const MeasurementData>& kept() {
    static std::shared_ptr<const MeasurementData> last;
    return last;
}
}  // namespace

std::shared_ptr<const MeasurementData> Last() { return kept(); }

bool Ended() {
    if (theRecord.running.load() != 0) return false;
    // A run that began sets STATUS_RUNNING; one refused before that (bad parameters) has not
    // reset the record's block counters, which still count the run before.
    const int status = theRecord.status.load();
    auto data = std::make_shared<MeasurementData>();
    if (status >= 0 && (status & STATUS_RUNNING) && TakeMeasurement(theRecord, *data)) {
        kept() = std::move(data);
        return true;
    }
    std::string reason;
    if (!kept() || !PutMeasurement(*kept(), theRecord, reason)) {
        // Nothing was measured before: the record shows nothing again, as before the Start.
        theRecord.samplesAcquired.store(0);
        CSingleLock lock(&spectrumLock, true);
        theRecord.averagesDone = 0;
    }
    // The status word still says how the last attempt ended (a failed port, a stop), for
    // whoever reports it; the blocks are the last run's again.
    theRecord.status.store(status);
    return false;
}

}  // namespace live_run
