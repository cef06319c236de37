// Look-ups of the record for the view's readouts and its peak search.
#include "display/record_readout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "display/chart_zoom.h"
#include "display/readout_text.h"
#include "display/spectrum_scale.h"
#include "engine/measurement_record.h"

namespace {

// Block length and the usable count of chart points, or 0 when nothing is published.
int BlockLength() {
    const int acquired = theRecord.samplesAcquired.load();
    if (acquired < 2 || acquired > MAX_SAMPLES) return 0;
    return std::clamp(theRecord.samplesPerBlock, 0, MAX_SAMPLES);
}

const double* SpectrumOf(int which) { return which == 2 ? theRecord.spectrum2 : theRecord.spectrum1; }
const double* SeriesOf(int which) { return which == 2 ? theRecord.timeSeries2 : theRecord.timeSeries1; }

// The spectrum chart's points are bins 1 .. N/2 - 1; index k of these is bin k + 1.
int SpectrumPoints(int n) { return std::max(n / 2 - 1, 0); }
const double* Bins() { return theRecord.frequencyAxis + 1; }

}  // namespace

std::string RecordPointerReadout(bool spectrum, int which, double worldX, SpectrumUnit unit) {
    const int n = BlockLength();
    if (spectrum) {
        const int points = SpectrumPoints(n);
        if (points < 1) return {};
        const int k = NearestSample(Bins(), points, std::pow(10.0, worldX));
        const double enbw = RecordSpectrumEnbw(theRecord);
        CSingleLock lock(&spectrumLock, true);
        return PointerReadout(true, Bins()[k], SpectrumOf(which)[k + 1], unit, enbw);
    }
    if (n < 1) return {};
    const int i = NearestSample(theRecord.timeAxis, n, worldX);
    CSingleLock lock(&seriesLock, true);
    return PointerReadout(false, theRecord.timeAxis[i], SeriesOf(which)[i]);
}

std::string RecordCursorReadout(bool spectrum, int which, double worldA, double worldB, SpectrumUnit unit) {
    const int n = BlockLength();
    if (spectrum) {
        const int points = SpectrumPoints(n);
        if (points < 1) return {};
        const int a = NearestSample(Bins(), points, std::pow(10.0, worldA));
        const int b = NearestSample(Bins(), points, std::pow(10.0, worldB));
        const double binWidth = theRecord.frequencyAxis[1] - theRecord.frequencyAxis[0];
        const double enbw = RecordSpectrumEnbw(theRecord);
        CSingleLock lock(&spectrumLock, true);
        const double* power = SpectrumOf(which) + 1;
        return CursorReadout(true, Bins()[a], power[a], Bins()[b], power[b], BandRms(power, a, b, binWidth), unit,
                             enbw);
    }
    if (n < 1) return {};
    const int a = NearestSample(theRecord.timeAxis, n, worldA);
    const int b = NearestSample(theRecord.timeAxis, n, worldB);
    CSingleLock lock(&seriesLock, true);
    const double* series = SeriesOf(which);
    return CursorReadout(false, theRecord.timeAxis[a], series[a], theRecord.timeAxis[b], series[b], 0.0);
}

std::vector<MarkerRow> RecordCursorRows(bool spectrum, int which, double worldA, double worldB, SpectrumUnit unit) {
    const int n = BlockLength();
    if (spectrum) {
        const int points = SpectrumPoints(n);
        if (points < 1) return {};
        const int a = NearestSample(Bins(), points, std::pow(10.0, worldA));
        const int b = NearestSample(Bins(), points, std::pow(10.0, worldB));
        const double enbw = RecordSpectrumEnbw(theRecord);
        CSingleLock lock(&spectrumLock, true);
        const double* power = SpectrumOf(which) + 1;
        return CursorRows(true, which, Bins()[a], power[a], Bins()[b], power[b], unit, enbw);
    }
    if (n < 1) return {};
    const int a = NearestSample(theRecord.timeAxis, n, worldA);
    const int b = NearestSample(theRecord.timeAxis, n, worldB);
    CSingleLock lock(&seriesLock, true);
    const double* series = SeriesOf(which);
    return CursorRows(false, which, theRecord.timeAxis[a], series[a], theRecord.timeAxis[b], series[b]);
}

double RecordPeakBelow(int which, double lo, double hi, double worldBelow) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    const int points = SpectrumPoints(BlockLength());
    if (points < 1) return none;
    const auto [first, last] = VisibleStretch(Bins(), points, std::pow(10.0, lo), std::pow(10.0, hi));
    // The stretch reaches one bin beyond each end; the peak must be one the user sees.
    const int from = first + (Bins()[first] < std::pow(10.0, lo) ? 1 : 0);
    const int to = last - 1 - (Bins()[last - 1] > std::pow(10.0, hi) ? 1 : 0);
    if (from > to) return none;
    CSingleLock lock(&spectrumLock, true);
    const double* power = SpectrumOf(which) + 1;
    double ceiling = std::numeric_limits<double>::infinity();
    if (!std::isnan(worldBelow)) ceiling = power[NearestSample(Bins(), points, std::pow(10.0, worldBelow))];
    const int k = PeakBelow(power, from, to, ceiling);
    return k < 0 ? none : std::log10(Bins()[k]);
}
