// Transfer function and coherence rows from the record's averaged spectra and cross-spectrum.
#include "display/cross_rows.h"

#include <algorithm>
#include <cstdio>

#include "analysis/cross_spectrum.h"
#include "display/shown_measurement.h"
#include "engine/spectrum_averaging.h"

// Returns rows with only the heading fields set when there is a single channel or no
// cross-spectrum, so callers must check for emptiness before indexing.
RowSnapshot TakeCrossSnapshot(const ShownMeasurement& shown, RowKind kind, int samplesAcquired) {
    RowSnapshot rows;
    rows.kind = kind;
    rows.rate = shown.Rate();
    rows.channel1 = shown.Channel1();
    rows.channel2 = shown.Channel2();
    rows.threeColumns = kind == RowKind::Transfer;
    if (!shown.TwoChannels()) return rows;
    const int n = std::clamp(samplesAcquired, 0, shown.SamplesPerBlock());
    // Bin 0 is left out and the last row is bin n / 2 - 1: 1024 samples give 511 rows, fewer than
    // 4 give none. Row k is therefore bin k + 1, which is why the copies below start at + 1.
    const std::size_t count = static_cast<std::size_t>(std::max(n / 2 - 1, 0));
    std::vector<double> pxx(count), pyy(count), re(count), im(count);
    {
        // The check and all four copies share one lock, so the arrays belong together. The vectors
        // are sized before it and the arithmetic follows after it, which keeps the hold short.
        const auto lock = shown.LockSpectrum();
        if (!shown.HasCross()) return rows;
        std::copy_n(shown.Spectrum(1) + 1, count, pxx.begin());
        std::copy_n(shown.Spectrum(2) + 1, count, pyy.begin());
        std::copy_n(shown.CrossRe() + 1, count, re.begin());
        std::copy_n(shown.CrossIm() + 1, count, im.begin());
    }
    const double* frequency = shown.FrequencyAxis();
    rows.column1.assign(frequency + 1, frequency + 1 + count);
    rows.column2.resize(count);
    if (kind == RowKind::Transfer) {
        rows.column3.resize(count);
        rows.column4.resize(count);
    }
    for (std::size_t k = 0; k < count; ++k) {
        const double coherence = CoherenceAt(pxx[k], pyy[k], re[k], im[k]);
        if (kind == RowKind::Transfer) {
            const TransferValue h = TransferAt(pxx[k], re[k], im[k]);
            rows.column2[k] = h.gainDb;
            rows.column3[k] = h.phaseDeg;
            rows.column4[k] = coherence;
        } else {
            rows.column2[k] = coherence;
        }
    }
    return rows;
}

// An empty text means there is nothing to report, which includes a measurement without any
// averages yet. The order of the checks decides which reason is given when several apply.
std::string CrossModeProblem(const ShownMeasurement& shown, RowKind kind) {
    if (!shown.TwoChannels()) return "needs both channels";
    // AveragesDone takes the spectrum lock of its own; the two may come from different
    // publications, which only matters for a moment during a run.
    const int averages = shown.AveragesDone();
    bool valid = false;
    {
        const auto lock = shown.LockSpectrum();
        valid = shown.HasCross();
    }
    if (shown.Averaging() == static_cast<int>(AveragingMode::kPeakHold))
        return "peak hold has no meaning for the cross-spectrum";
    if (!valid) return averages > 0 ? "the file has no cross-spectrum" : "";
    // Coherence estimated from a single average is 1 at every frequency whatever the signals, so
    // it would tell nothing.
    if (kind == RowKind::Coherence && averages < 2) return "needs at least 2 averages";
    return "";
}

std::string CrossReadout(const ShownMeasurement& shown, RowKind kind, int chart, double hertz) {
    // Builds the complete rows on each call, so the readout follows the same bins and formulas as
    // a snapshot taken for other uses.
    const RowSnapshot rows = TakeCrossSnapshot(shown, kind, shown.SamplesAcquired());
    if (rows.Rows() == 0 || !(hertz > 0.0)) return {};
    const auto nearest = std::lower_bound(rows.column1.begin(), rows.column1.end(), hertz);
    std::size_t k = static_cast<std::size_t>(nearest - rows.column1.begin());
    // Steps back when the lower neighbour is strictly closer: among 10, 20, 30 a pointer at 14
    // picks 10, while 15 picks 20. Past the last row the first test succeeds alone, so column1[k]
    // is not read beyond its end.
    if (k == rows.Rows() || (k > 0 && hertz - rows.column1[k - 1] < rows.column1[k] - hertz)) --k;
    char text[96];
    // Coherence ignores `chart`; for the transfer function 0 selects the gain and any other value
    // the phase.
    if (kind == RowKind::Coherence) {
        std::snprintf(text, sizeof text, "f=%lg Hz, coherence=%lg", rows.column1[k], rows.column2[k]);
    } else if (chart == 0) {
        std::snprintf(text, sizeof text, "f=%lg Hz, gain=%lg dB", rows.column1[k], rows.column2[k]);
    } else {
        std::snprintf(text, sizeof text, "f=%lg Hz, phase=%lg deg", rows.column1[k], rows.column3[k]);
    }
    return text;
}
