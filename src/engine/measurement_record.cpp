#include "engine/measurement_record.h"

MeasurementRecord theRecord;
std::atomic<int> stopRequested{0};
CCriticalSection seriesLock;
CCriticalSection spectrumLock;
std::string runPortName;

namespace {
// A non-zero default member would move the whole 48 MiB record from .bss into the
// executable's data, so the one field that starts at 1 is set at start-up instead.
const bool kAveragesStartAtOne = (theRecord.averagesRequested = 1, true);
}  // namespace
