// The noise bandwidth of the record's spectra.
#include "display/spectrum_scale.h"

#include "engine/measurement_record.h"

double RecordSpectrumEnbw(const MeasurementRecord& record) {
    const int n = record.samplesPerBlock;
    if (n <= 0 || record.rate <= 0) return 0.0;
    // The rectangular window's sums. Both are whole numbers far below 2^53, and N is a power
    // of two, so the quotient is exactly rate / N.
    const double s1 = n;
    const double s2 = n;
    return record.rate * s2 / (s1 * s1);
}
