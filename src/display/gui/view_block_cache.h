#pragma once
// What a view's paint makes of the published block, kept until the block changes: the points of
// each spectrum chart (logarithms in the unit shown) and each channel's statistics (mean,
// deviation and line measurements). A paint that finds them kept only draws; a run repaints
// every 300 ms, but its blocks come far more rarely at the long block lengths where making
// them costs most.
//
// Keys: the record's serial of what was read (seriesSerial, spectrumSerial; see
// engine/measurement_record.h), read under the same lock as the data, with everything else the
// result depends on (block length, rate, channels, unit, noise bandwidth). The deviation covers
// samplesAcquired samples, which grows during the acquisition of the next block while the
// series stays: the spreads of the block's whole stretches are kept (analysis/statistics.h),
// so that any prefix costs one join per stretch and one short stretch, the same bits as
// SampleStdDev over that prefix.
//
// Threads: one per view, used by that view's paints on the user-interface thread only. It
// takes seriesLock or spectrumLock (never both) as a paint does, while it reads the record.
// Memory: the spectrum points of two charts (at 2^20 samples 3 x 4 MiB) and a few KiB of
// statistics.
#include <vector>

#include "analysis/spectrum_units.h"
#include "analysis/statistics.h"
#include "display/measurement_text.h"

class ViewBlockCache {
public:
    struct SpectrumSeries {
        int n = 0;
        std::vector<double> x;  // log10 of the frequencies of bins 1 .. n
        std::vector<double> y;  // the plotted values (SpectrumPoints in qel_view.h)
    };

    // The points of spectrum chart `which` (1: spectrum1, 2: spectrum2) of theRecord.
    const SpectrumSeries& Spectrum(int which, int samplesPerBlock, SpectrumUnit unit, double enbw);

    // The statistics of series `which` of theRecord, as MeasureChannel gives them.
    ChannelStatistics Statistics(int which, int samplesPerBlock, int samplesAcquired);

private:
    struct SpectrumKey {
        unsigned long long serial = 0;
        int samplesPerBlock = -1;
        int rate = 0;
        SpectrumUnit unit = SpectrumUnit::kPowerDensity;
        double enbw = 0.0;
        bool operator==(const SpectrumKey&) const = default;
    };
    struct SeriesKey {
        unsigned long long serial = 0;
        int samplesPerBlock = -1;
        int rate = 0;
        int channel1 = 0;
        int channel2 = 0;
        bool operator==(const SeriesKey&) const = default;
    };
    struct SpectrumEntry {
        bool valid = false;
        SpectrumKey key;
        SpectrumSeries series;
    };
    struct StatisticsEntry {
        bool valid = false;
        SeriesKey key;
        int covered = 0;                      // samples the stretches were taken over
        std::vector<SampleSpread> stretches;  // the whole stretches among them
        ChannelStatistics statistics;         // mean and line measurements; sd per call
    };

    SpectrumEntry m_spectrum[2];
    StatisticsEntry m_statistics[2];
};
