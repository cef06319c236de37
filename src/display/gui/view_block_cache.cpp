// The spectrum points and channel statistics of the block a view shows, made once per block.
#include "display/gui/view_block_cache.h"

#include <algorithm>
#include <cmath>

#include "display/gui/qel_view.h"
#include "display/shown_measurement.h"
#include "engine/measurement_record.h"

namespace {

// The spreads of the whole stretches of `series` (max(N, samples acquired) values).
void StretchesInto(ViewBlockCache::StatisticsEntry& entry, const std::vector<double>& series) {
    // A remainder shorter than a stretch gets no entry: two and a half stretches leave two.
    // `covered` still records the full length, which Statistics compares with the samples
    // acquired.
    entry.stretches.clear();
    const int covered = static_cast<int>(series.size());
    for (int start = 0; start + kSpreadStretch <= covered; start += kSpreadStretch)
        entry.stretches.push_back(SpreadOf(kSpreadStretch, series.data() + start));
    entry.covered = covered;
}

// The mean and line measurements of a block's n samples, and the stretches of the `series`
// copied with it.
void MeasureInto(ViewBlockCache::StatisticsEntry& entry, const std::vector<double>& series, int n, int rate,
                 double step) {
    entry.statistics = ChannelStatistics{};
    // Mean and line measurements take the block's n samples, while the stretches take the whole
    // copy, which is longer when more than n samples were acquired.
    entry.statistics.mean = SampleMean(n, series.data());
    entry.statistics.block = MeasureBlock(n, series.data(), rate, step);
    StretchesInto(entry, series);
    entry.valid = true;
}

// The deviation of the first `acquired` samples: SampleVariance's order, the stretches from the
// first joined left to right, then the samples after the last whole one.
double DeviationOf(const std::vector<SampleSpread>& stretches, int whole, const std::vector<double>& tail) {
    // Joining in another order could change the last digits, as floating-point sums depend on it.
    // The caller must have at least `whole` stretches ready.
    SampleSpread spread;
    for (int k = 0; k < whole; ++k) spread = JoinSpread(spread, stretches[k]);
    if (!tail.empty()) spread = JoinSpread(spread, SpreadOf(static_cast<int>(tail.size()), tail.data()));
    return std::sqrt(SpreadVariance(spread));
}

// The address alone is not enough: once a measurement is freed, a new one may be created at the
// same address. An expired weak reference exposes that case.
template <typename Entry>
bool HeldFor(const Entry& entry, const std::shared_ptr<const MeasurementData>& value) {
    return entry.valid && !entry.value.expired() && entry.key.value == value.get();
}

}  // namespace

// The reference points into the cache, so the next call for the same channel or an Install may
// change what it shows. On a miss the lock is held during the conversion too, because
// SpectrumPoints reads the record's own arrays.
const ViewBlockCache::SpectrumSeries& ViewBlockCache::Spectrum(int which, int samplesPerBlock,
                                                               SpectrumUnit unit, double enbw) {
    SpectrumEntry& entry = m_spectrum[which == 1 ? 0 : 1];
    CSingleLock lock(&spectrumLock, true);
    // The null pointer stands for the live record, whose serial tells one spectrum from the next;
    // entries of a finished measurement carry its address instead.
    const SpectrumKey key{nullptr, theRecord.spectrumSerial, samplesPerBlock, theRecord.rate, unit, enbw};
    if (entry.valid && entry.key == key) return entry.series;
    entry.series.n = SpectrumPoints(samplesPerBlock, theRecord.frequencyAxis,
                                    which == 1 ? theRecord.spectrum1 : theRecord.spectrum2, entry.series.x,
                                    entry.series.y, unit, enbw);
    entry.key = key;
    entry.valid = true;
    return entry.series;
}

// Mean and line measurements are kept per block, while the deviation is worked out at each call
// for the samples acquired so far. It joins the cached stretches and a short tail, so a growing
// block isn't summed from its start each time.
ChannelStatistics ViewBlockCache::Statistics(int which, int samplesPerBlock, int samplesAcquired) {
    StatisticsEntry& entry = m_statistics[which == 1 ? 0 : 1];
    const int n = std::clamp(samplesPerBlock, 0, MAX_SAMPLES);
    const int acquired = std::clamp(samplesAcquired, 0, MAX_SAMPLES);
    const int whole = acquired / kSpreadStretch;  // whole stretches of the deviation's samples
    std::vector<double> series;
    std::vector<double> tail;  // the samples after the last whole stretch
    bool measure = false;
    {
        CSingleLock lock(&seriesLock, true);
        const SeriesKey key{nullptr, theRecord.seriesSerial, n, theRecord.rate, theRecord.channel1,
                            theRecord.channel2};
        const double* source = which == 1 ? theRecord.timeSeries1 : theRecord.timeSeries2;
        if (!entry.valid || !(entry.key == key) || acquired > entry.covered) {
            // A new block (or more of it to cover): copied under the lock and measured after
            // it, as MeasureChannel does, so that the measurements never hold the worker up.
            series.assign(source, source + std::max(n, acquired));
            // Has to be decided before the key is overwritten on the next line. It stays false if
            // the block is the same and merely more samples have to be covered.
            measure = !entry.valid || !(entry.key == key);
            entry.key = key;
        } else {
            // The cached stretches cover the rest, so less than one stretch is copied under the
            // lock.
            tail.assign(source + whole * kSpreadStretch, source + acquired);
        }
    }
    if (measure || !series.empty()) {
        if (measure)
            MeasureInto(entry, series, n, theRecord.rate, ConverterStep(theRecord, which));
        else
            StretchesInto(entry, series);  // the same block, further acquired: only the stretches grow
        // Taken from the copy, not from the record, which may have changed since the lock was
        // released. The copy holds at least `acquired` values, so the range fits.
        tail.assign(series.begin() + whole * kSpreadStretch, series.begin() + acquired);
    }
    ChannelStatistics statistics = entry.statistics;
    // Set in the returned copy alone: the cached entry must not depend on how many samples this
    // caller asked for.
    statistics.sd = DeviationOf(entry.stretches, whole, tail);
    return statistics;
}

// A finished measurement is const, so its serial is fixed at 0 and no lock is taken here. `value`
// is read straight away and must not be null.
const ViewBlockCache::SpectrumSeries& ViewBlockCache::Spectrum(const std::shared_ptr<const MeasurementData>& value,
                                                               int which, int samplesPerBlock, SpectrumUnit unit,
                                                               double enbw) {
    SpectrumEntry& entry = m_valueSpectrum[which == 1 ? 0 : 1];
    const SpectrumKey key{value.get(), 0, samplesPerBlock, value->rate, unit, enbw};
    if (HeldFor(entry, value) && entry.key == key) return entry.series;
    const ShownMeasurement shown(value);
    entry.series.n = SpectrumPoints(samplesPerBlock, shown.FrequencyAxis(), shown.Spectrum(which), entry.series.x,
                                    entry.series.y, unit, enbw);
    entry.key = key;
    // Held weakly: the cache doesn't keep a closed document's measurement in memory.
    entry.value = value;
    entry.valid = true;
    return entry.series;
}

ChannelStatistics ViewBlockCache::Statistics(const std::shared_ptr<const MeasurementData>& value, int which) {
    StatisticsEntry& entry = m_valueStatistics[which == 1 ? 0 : 1];
    // No further key is compared, because for a given const measurement and channel the result
    // depends on nothing else.
    if (HeldFor(entry, value)) return entry.statistics;
    // A value's block is whole: its deviation covers all of it, so the statistics are kept as a
    // whole.
    entry.statistics = MeasureChannel(ShownMeasurement(value), which, 0, 0);
    entry.key = SeriesKey{value.get(), 0, value->samplesPerBlock, value->rate, value->input1, value->input2};
    entry.value = value;
    entry.valid = true;
    return entry.statistics;
}

// Gathers by value the settings that Prepare and Stale work with, so that one set of them applies
// throughout. Clamping charts to 1 or 2 keeps their loops inside the two-element arrays.
ViewBlockCache::LiveInputs ViewBlockCache::InputsNow(int samplesPerBlock, int charts, bool spectra,
                                                     bool statistics, SpectrumUnit unit, double enbw) {
    LiveInputs in;
    in.samplesPerBlock = std::clamp(samplesPerBlock, 0, MAX_SAMPLES);
    in.rate = theRecord.rate;
    in.channel1 = theRecord.channel1;
    in.channel2 = theRecord.channel2;
    in.charts = std::clamp(charts, 1, 2);
    in.spectra = spectra;
    in.statistics = statistics;
    in.unit = unit;
    in.enbw = enbw;
    in.step[0] = ConverterStep(theRecord, 1);
    in.step[1] = ConverterStep(theRecord, 2);
    return in;
}

void ViewBlockCache::CopyFrequencies(LiveInputs& in, std::vector<double> storage) {
    // The caller's old buffer is taken over and emptied, so its capacity can serve again.
    in.frequencies = std::move(storage);
    in.frequencies.clear();
    if (!in.spectra) return;
    // SpectrumPoints reads bins 1 .. N/2 - 1.
    const int bins = std::min(in.samplesPerBlock / 2 + 1, MAX_SAMPLES);
    // The length counts as well: Prepare copies as many spectrum values as there are frequencies
    // here, 513 for N = 1024. This must therefore run before Prepare when spectra are wanted.
    in.frequencies.assign(theRecord.frequencyAxis, theRecord.frequencyAxis + bins);
}

// One missing or outdated entry among the wanted charts is enough. The locks are taken one after
// the other, not nested. Samples added under the same serial don't count as stale, since
// Statistics extends the stretches itself.
bool ViewBlockCache::Stale(const LiveInputs& in) const {
    if (in.spectra) {
        CSingleLock lock(&spectrumLock, true);
        const SpectrumKey key{nullptr, theRecord.spectrumSerial, in.samplesPerBlock, in.rate, in.unit, in.enbw};
        for (int k = 0; k < in.charts; ++k)
            if (!m_spectrum[k].valid || !(m_spectrum[k].key == key)) return true;
    }
    if (in.statistics) {
        CSingleLock lock(&seriesLock, true);
        const SeriesKey key{nullptr, theRecord.seriesSerial, in.samplesPerBlock, in.rate, in.channel1, in.channel2};
        for (int k = 0; k < in.charts; ++k)
            if (!m_statistics[k].valid || !(m_statistics[k].key == key)) return true;
    }
    return false;
}

// Does the work of a cache miss without touching the cache's own entries: the results stay in the
// returned object until Install swaps them in. A `reuse` object lends its buffers.
std::shared_ptr<ViewBlockCache::Prepared> ViewBlockCache::Prepare(const LiveInputs& in,
                                                                  std::shared_ptr<Prepared> reuse) {
    std::shared_ptr<Prepared> prepared = reuse ? std::move(reuse) : std::make_shared<Prepared>();
    prepared->spectra = in.spectra;
    prepared->statistics = in.statistics;
    for (int k = 0; k < 2; ++k) {
        // A reused object may hold entries that Install swapped out of the cache; unless marked
        // invalid, they could be put back as new.
        prepared->spectrum[k].valid = false;
        prepared->series[k].valid = false;
    }
    const int n = in.samplesPerBlock;
    std::vector<double>& copy = prepared->copy;
    for (int k = 0; k < in.charts; ++k) {
        if (in.spectra) {
            SpectrumEntry& entry = prepared->spectrum[k];
            entry.value.reset();
            {
                CSingleLock lock(&spectrumLock, true);
                const double* source = k == 0 ? theRecord.spectrum1 : theRecord.spectrum2;
                copy.assign(source, source + in.frequencies.size());
                // The serial is read under the same lock as the values, so the key names exactly
                // the spectrum that was copied. The conversion then runs without the lock.
                entry.key = SpectrumKey{nullptr, theRecord.spectrumSerial, n, in.rate, in.unit, in.enbw};
            }
            entry.series.n = SpectrumPoints(n, in.frequencies.data(), copy.data(), entry.series.x, entry.series.y,
                                            in.unit, in.enbw);
            entry.valid = true;
        }
        if (in.statistics) {
            StatisticsEntry& entry = prepared->series[k];
            entry.value.reset();
            {
                CSingleLock lock(&seriesLock, true);
                const int acquired = std::clamp(theRecord.samplesAcquired.load(), 0, MAX_SAMPLES);
                const double* source = k == 0 ? theRecord.timeSeries1 : theRecord.timeSeries2;
                // Long enough for the block's measurements and for the deviation of everything
                // acquired, so Statistics can start from these stretches without copying the
                // series again.
                copy.assign(source, source + std::max(n, acquired));
                entry.key = SeriesKey{nullptr, theRecord.seriesSerial, n, in.rate, in.channel1, in.channel2};
            }
            MeasureInto(entry, copy, n, in.rate, in.step[k]);
        }
    }
    return prepared;
}

// Entries are swapped, not copied, which hands the old buffers back for the next Prepare.
void ViewBlockCache::Install(Prepared& prepared) {
    // Serials only grow: an entry a paint made meanwhile from a later block stays.
    for (int k = 0; k < 2; ++k) {
        // An equal serial is replaced too, since the unit or another setting may differ for the
        // same spectrum. With serial 7 in the cache, a prepared 7 or 8 goes in and a 6 is dropped.
        if (prepared.spectra && prepared.spectrum[k].valid &&
            (!m_spectrum[k].valid || m_spectrum[k].key.serial <= prepared.spectrum[k].key.serial))
            std::swap(m_spectrum[k], prepared.spectrum[k]);
        if (prepared.statistics && prepared.series[k].valid &&
            (!m_statistics[k].valid || m_statistics[k].key.serial <= prepared.series[k].key.serial))
            std::swap(m_statistics[k], prepared.series[k]);
    }
}
