// The noise bandwidth of the record's spectra.
#include "display/spectrum_scale.h"

#include "analysis/window.h"
#include "engine/measurement_record.h"

double RecordSpectrumEnbw(const MeasurementRecord& record) {
    const int n = record.samplesPerBlock;
    if (n <= 0 || record.rate <= 0) return 0.0;
    // The acquisition's spectra are rectangular-windowed, whose sums are S1 = S2 = N: whole
    // numbers far below 2^53 with N a power of two, so the quotient is exactly rate / N, the
    // frequency axis's step. A run whose spectra use another window takes that window's sums
    // here (WindowEnbw of analysis/window.h).
    const double s1 = n;
    const double s2 = n;
    return EquivalentNoiseBandwidth(record.rate, s1, s2);
}
