// The noise bandwidth of the record's spectra.
#include "display/spectrum_scale.h"

#include "analysis/window.h"
#include "engine/measurement_record.h"

double RecordSpectrumEnbw(const MeasurementRecord& record) {
    return SpectrumEnbwOf(record.rate, record.samplesPerBlock, record.window);
}

double SpectrumEnbwOf(int rate, int samplesPerBlock, int window) {
    const int n = samplesPerBlock;
    if (n <= 0 || rate <= 0) return 0.0;
    // Rectangular spectra: S1 = S2 = N, whole numbers far below 2^53 with N a power of two,
    // so the quotient is exactly rate / N, the frequency axis's step. Another window's sums are
    // those its run used (the record's run parameter, set only by Start).
    const auto kind = static_cast<WindowKind>(window);
    if (kind == WindowKind::kRectangular || window < 0 || window > 4)
        return EquivalentNoiseBandwidth(rate, n, n);
    return WindowEnbw(kind, n, rate);
}
