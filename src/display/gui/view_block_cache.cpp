// The spectrum points and channel statistics of the published block, made once per block.
#include "display/gui/view_block_cache.h"

#include <algorithm>
#include <cmath>

#include "display/gui/qel_view.h"
#include "engine/measurement_record.h"

const ViewBlockCache::SpectrumSeries& ViewBlockCache::Spectrum(int which, int samplesPerBlock,
                                                               SpectrumUnit unit, double enbw) {
    SpectrumEntry& entry = m_spectrum[which == 1 ? 0 : 1];
    CSingleLock lock(&spectrumLock, true);
    const SpectrumKey key{theRecord.spectrumSerial, samplesPerBlock, theRecord.rate, unit, enbw};
    if (entry.valid && entry.key == key) return entry.series;
    entry.series.n = SpectrumPoints(samplesPerBlock, theRecord.frequencyAxis,
                                    which == 1 ? theRecord.spectrum1 : theRecord.spectrum2, entry.series.x,
                                    entry.series.y, unit, enbw);
    entry.key = key;
    entry.valid = true;
    return entry.series;
}

ChannelStatistics ViewBlockCache::Statistics(int which, int samplesPerBlock, int samplesAcquired) {
    StatisticsEntry& entry = m_statistics[which == 1 ? 0 : 1];
    const int n = std::clamp(samplesPerBlock, 0, MAX_SAMPLES);
    const int acquired = std::clamp(samplesAcquired, 0, MAX_SAMPLES);
    const int whole = acquired / kSpreadStretch;  // whole stretches of the deviation's samples
    std::vector<double> series;
    std::vector<double> tail;  // the samples after the last whole stretch
    {
        CSingleLock lock(&seriesLock, true);
        const SeriesKey key{theRecord.seriesSerial, n, theRecord.rate, theRecord.channel1,
                            theRecord.channel2};
        const double* source = which == 1 ? theRecord.timeSeries1 : theRecord.timeSeries2;
        if (!entry.valid || !(entry.key == key) || acquired > entry.covered) {
            // A new block: copied under the lock and measured after it, as MeasureChannel does,
            // so that the measurements never hold the worker up.
            series.assign(source, source + std::max(n, acquired));
            entry.key = key;
            entry.valid = false;
        } else {
            tail.assign(source + whole * kSpreadStretch, source + acquired);
        }
    }
    if (!entry.valid) {
        const int covered = static_cast<int>(series.size());
        entry.statistics = ChannelStatistics{};
        entry.statistics.mean = SampleMean(n, series.data());
        entry.statistics.block =
            MeasureBlock(n, series.data(), theRecord.rate, ConverterStep(theRecord, which));
        entry.stretches.clear();
        for (int start = 0; start + kSpreadStretch <= covered; start += kSpreadStretch)
            entry.stretches.push_back(SpreadOf(kSpreadStretch, series.data() + start));
        entry.covered = covered;
        entry.valid = true;
        tail.assign(series.begin() + whole * kSpreadStretch, series.begin() + acquired);
    }
    // SampleVariance's order: the stretches from the first, joined left to right.
    SampleSpread spread;
    for (int k = 0; k < whole; ++k) spread = JoinSpread(spread, entry.stretches[k]);
    if (!tail.empty()) spread = JoinSpread(spread, SpreadOf(static_cast<int>(tail.size()), tail.data()));
    ChannelStatistics statistics = entry.statistics;
    statistics.sd = std::sqrt(SpreadVariance(spread));
    return statistics;
}
