// The noise bandwidth of the record's spectra.
#include "display/spectrum_scale.h"

#include "analysis/window.h"
#include "engine/measurement_record.h"

double RecordSpectrumEnbw(const MeasurementRecord& record) {
    // The window is the record's run parameter, set only by Start.
    return SpectrumEnbwOf(record.rate, record.samplesPerBlock, record.window);
}

double SpectrumEnbwOf(int rate, int samplesPerBlock, int window) {
    return SpectrumEnbw(window, samplesPerBlock, rate);
}
