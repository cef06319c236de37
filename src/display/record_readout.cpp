// Look-ups of the shown measurement for the view's readouts and its peak search.
#include "display/record_readout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "display/chart_zoom.h"
#include "display/readout_text.h"
#include "display/shown_measurement.h"
#include "engine/measurement_record.h"

namespace {

// Block length and the usable count of chart points, or 0 when nothing is published.
int BlockLength(const ShownMeasurement& shown) {
    const int acquired = shown.SamplesAcquired();
    // The acquired count only decides whether there is a block to read; the length returned is the
    // whole block's. For a held value the count is its unclamped block length, so an oversized one
    // gives 0 here instead of being cut to MAX_SAMPLES.
    if (acquired < 2 || acquired > MAX_SAMPLES) return 0;
    return shown.SamplesPerBlock();
}

// The spectrum chart's points are bins 1 .. N/2 - 1; index k of these is bin k + 1.
int SpectrumPoints(int n) { return std::max(n / 2 - 1, 0); }

}  // namespace

// The nearest sample is found on the axis first, without a lock; the lock is taken just before the
// measured values are read. The other look-ups below keep the same order.
std::string PointerReadoutOf(const ShownMeasurement& shown, bool spectrum, int which, double worldX,
                             SpectrumUnit unit) {
    const int n = BlockLength(shown);
    if (spectrum) {
        const int points = SpectrumPoints(n);
        // A block of 2 or 3 samples passes BlockLength but has no bin besides bin 0, so it ends
        // here; 4 samples give one point.
        if (points < 1) return {};
        const double* bins = shown.FrequencyAxis() + 1;
        // The chart's x is a logarithm while the axis holds hertz: world x 3 looks for the bin
        // nearest to 1000 Hz.
        const int k = NearestSample(bins, points, std::pow(10.0, worldX));
        const double enbw = shown.SpectrumEnbw();
        // The lock needs a name to last until the return is done; an unnamed temporary would let
        // go at the end of this line.
        const auto lock = shown.LockSpectrum();
        // k counts from bin 1 because bins was shifted by one, so the unshifted spectrum is read
        // at k + 1.
        return PointerReadout(true, bins[k], shown.Spectrum(which)[k + 1], unit, enbw);
    }
    if (n < 1) return {};
    const double* time = shown.TimeAxis();
    const int i = NearestSample(time, n, worldX);
    const auto lock = shown.LockSeries();
    return PointerReadout(false, time[i], shown.Series(which)[i]);
}

std::string CursorReadoutOf(const ShownMeasurement& shown, bool spectrum, int which, double worldA,
                            double worldB, SpectrumUnit unit) {
    const int n = BlockLength(shown);
    if (spectrum) {
        const int points = SpectrumPoints(n);
        if (points < 1) return {};
        const double* bins = shown.FrequencyAxis() + 1;
        // Nothing orders the two cursors, so a may be greater than b; they are passed on as they
        // are, which keeps A and B apart in the text and the sign of Δf.
        const int a = NearestSample(bins, points, std::pow(10.0, worldA));
        const int b = NearestSample(bins, points, std::pow(10.0, worldB));
        // Taken from bins 0 and 1 of the unshifted axis. At least one chart point means N is 4 or
        // more, so both entries exist.
        const double binWidth = shown.FrequencyAxis()[1] - shown.FrequencyAxis()[0];
        const double enbw = shown.SpectrumEnbw();
        const auto lock = shown.LockSpectrum();
        // Shifted by one like bins, so one index names the same bin in both arrays.
        const double* power = shown.Spectrum(which) + 1;
        // BandRms reads the spectrum too, so it has to run while the lock is held, as it does here
        // among the arguments.
        return CursorReadout(true, bins[a], power[a], bins[b], power[b], BandRms(power, a, b, binWidth), unit,
                             enbw);
    }
    if (n < 1) return {};
    const double* time = shown.TimeAxis();
    const int a = NearestSample(time, n, worldA);
    const int b = NearestSample(time, n, worldB);
    const auto lock = shown.LockSeries();
    const double* series = shown.Series(which);
    // The band rms has no meaning for a time series, and CursorReadout does not use it in that
    // mode.
    return CursorReadout(false, time[a], series[a], time[b], series[b], 0.0);
}

std::vector<MarkerRow> CursorRowsOf(const ShownMeasurement& shown, bool spectrum, int which, double worldA,
                                    double worldB, SpectrumUnit unit) {
    const int n = BlockLength(shown);
    if (spectrum) {
        const int points = SpectrumPoints(n);
        if (points < 1) return {};
        const double* bins = shown.FrequencyAxis() + 1;
        const int a = NearestSample(bins, points, std::pow(10.0, worldA));
        const int b = NearestSample(bins, points, std::pow(10.0, worldB));
        const double enbw = shown.SpectrumEnbw();
        const auto lock = shown.LockSpectrum();
        const double* power = shown.Spectrum(which) + 1;
        // The rows take the two samples alone: no band rms is handed over, so the bin width is not
        // needed here.
        return CursorRows(true, which, bins[a], power[a], bins[b], power[b], unit, enbw);
    }
    if (n < 1) return {};
    const double* time = shown.TimeAxis();
    const int a = NearestSample(time, n, worldA);
    const int b = NearestSample(time, n, worldB);
    const auto lock = shown.LockSeries();
    const double* series = shown.Series(which);
    return CursorRows(false, which, time[a], series[a], time[b], series[b]);
}

double PeakBelowOf(const ShownMeasurement& shown, int which, double lo, double hi, double worldBelow) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    const int points = SpectrumPoints(BlockLength(shown));
    if (points < 1) return none;
    const double* bins = shown.FrequencyAxis() + 1;
    // Both ends are indices into the shifted bins, and last is one past the end of the stretch.
    const auto [first, last] = VisibleStretch(bins, points, std::pow(10.0, lo), std::pow(10.0, hi));
    // The stretch reaches one bin beyond each end; the peak must be one the user sees.
    const int from = first + (bins[first] < std::pow(10.0, lo) ? 1 : 0);
    // For bins at 10, 20, 30 and 40 Hz and a view of 15 to 35 Hz, a stretch over all four is
    // trimmed to indices 1 and 2, which are 20 and 30 Hz.
    const int to = last - 1 - (bins[last - 1] > std::pow(10.0, hi) ? 1 : 0);
    // A view lying between two neighbouring bins leaves nothing after the trimming: 12 to 18 Hz
    // over bins at 10 and 20 Hz gives from 1 and to 0.
    if (from > to) return none;
    const auto lock = shown.LockSpectrum();
    const double* power = shown.Spectrum(which) + 1;
    double ceiling = std::numeric_limits<double>::infinity();
    // The bin is looked up among all points, so the starting place may lie outside the visible
    // range. Handing back the x returned last makes that peak's power the new ceiling, which steps
    // down to the next lower peak.
    if (!std::isnan(worldBelow)) ceiling = power[NearestSample(bins, points, std::pow(10.0, worldBelow))];
    const int k = PeakBelow(power, from, to, ceiling);
    // Returned as a chart x, so the result can serve directly as a cursor position or as the next
    // worldBelow.
    return k < 0 ? none : std::log10(bins[k]);
}

std::string RecordPointerReadout(bool spectrum, int which, double worldX, SpectrumUnit unit) {
    // A default ShownMeasurement stands for the live record, so this and the three functions below
    // share their code with held values.
    return PointerReadoutOf(ShownMeasurement(), spectrum, which, worldX, unit);
}

std::string RecordCursorReadout(bool spectrum, int which, double worldA, double worldB, SpectrumUnit unit) {
    return CursorReadoutOf(ShownMeasurement(), spectrum, which, worldA, worldB, unit);
}

std::vector<MarkerRow> RecordCursorRows(bool spectrum, int which, double worldA, double worldB, SpectrumUnit unit) {
    return CursorRowsOf(ShownMeasurement(), spectrum, which, worldA, worldB, unit);
}

double RecordPeakBelow(int which, double lo, double hi, double worldBelow) {
    return PeakBelowOf(ShownMeasurement(), which, lo, hi, worldBelow);
}
