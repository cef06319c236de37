#pragma once
// What a view's paint makes of the block it shows, kept until the block changes: the points of
// each spectrum chart (logarithms in the unit shown) and each channel's statistics (mean,
// deviation and line measurements). A paint that finds them kept only draws.
//
// The live record's block is made once per published block, and a running view has it made
// off the user-interface thread (Prepare, from the refresh tick; qel_view.h): at 2^20 samples
// measuring both channels takes about 170 ms and the spectra's logarithms some 30 ms, which
// would otherwise stall the first paint of every block. A paint that finds nothing kept for its
// block (a resize before the preparation is done, a view that was not running) makes it itself,
// the same bits either way. A measurement held as a value never changes and is made once.
//
// Keys: the record's serial of what was read (seriesSerial, spectrumSerial; see
// engine/measurement_record.h), read under the same lock as the data, with everything else the
// result depends on (block length, rate, channels, unit, noise bandwidth); for a value, the
// value itself. The deviation covers samplesAcquired samples, which grows during the
// acquisition of the next block while the series stays: the spreads of the block's whole
// stretches are kept (analysis/statistics.h), so that any prefix costs one join per stretch
// and one short stretch, the same bits as SampleStdDev over that prefix.
//
// Threads: a cache belongs to one view and is used on the user-interface thread only.
// Prepare is a pure function of its inputs and the record, for any thread: it reads the record
// only under seriesLock or spectrumLock (never both), copying and letting go before it measures,
// and reads none of the record's free fields (Start may change them while it runs): those come
// in LiveInputs, taken on the user-interface thread.
// Memory: the spectrum points of two charts (at 2^20 samples 3 x 4 MiB) and a few KiB of
// statistics; as much again while a preparation is in flight.
#include <memory>
#include <vector>

#include "analysis/spectrum_units.h"
#include "analysis/statistics.h"
#include "display/measurement_text.h"
#include "engine/measurement_data.h"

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

    // The same of a value (its whole block), made once for it.
    const SpectrumSeries& Spectrum(const std::shared_ptr<const MeasurementData>& value, int which,
                                   int samplesPerBlock, SpectrumUnit unit, double enbw);
    ChannelStatistics Statistics(const std::shared_ptr<const MeasurementData>& value, int which);

    // What a paint of the live record reads without a lock, taken on the user-interface thread,
    // and which of its parts the paint wants made.
    struct LiveInputs {
        int samplesPerBlock = 0;
        int rate = 0;
        int channel1 = 0;
        int channel2 = 0;
        int charts = 1;  // series or spectra 1 .. charts
        bool spectra = false;
        bool statistics = false;
        SpectrumUnit unit = SpectrumUnit::kPowerDensity;
        double enbw = 0.0;
        double step[2] = {};              // ConverterStep of series 1 and 2
        std::vector<double> frequencies;  // the frequency axis, bins 0 .. N/2 (spectra only)
    };
    // All but the frequencies, which CopyFrequencies adds (into `storage`, whose capacity is
    // reused) once Stale says there is something to make.
    static LiveInputs InputsNow(int samplesPerBlock, int charts, bool spectra, bool statistics,
                                SpectrumUnit unit, double enbw);
    static void CopyFrequencies(LiveInputs& inputs, std::vector<double> storage);
    // Whether theRecord holds a block whose wanted parts this cache has not made.
    bool Stale(const LiveInputs& inputs) const;

    struct Prepared;
    // Makes the wanted parts of the record's block (any thread; see the top) into `reuse` when
    // given (the arrays of an earlier preparation, whose capacity is kept), else into a new one.
    static std::shared_ptr<Prepared> Prepare(const LiveInputs& inputs, std::shared_ptr<Prepared> reuse = nullptr);
    // Keeps what was prepared, unless the cache already holds a newer block: the entries are
    // swapped, so `prepared` then holds the arrays of the block they replace, for the next
    // preparation to reuse. Nothing of a block's size is allocated or freed per block on either
    // thread, so the allocator neither maps fresh pages nor hands memory back each time.
    void Install(Prepared& prepared);

    struct SpectrumKey {
        const void* value = nullptr;  // the value measured, or nullptr for the record
        unsigned long long serial = 0;
        int samplesPerBlock = -1;
        int rate = 0;
        SpectrumUnit unit = SpectrumUnit::kPowerDensity;
        double enbw = 0.0;
        bool operator==(const SpectrumKey&) const = default;
    };
    struct SeriesKey {
        const void* value = nullptr;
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
        std::weak_ptr<const MeasurementData> value;  // of a value's entry: gone means stale
        SpectrumSeries series;
    };
    struct StatisticsEntry {
        bool valid = false;
        SeriesKey key;
        std::weak_ptr<const MeasurementData> value;
        int covered = 0;                      // samples the stretches were taken over
        std::vector<SampleSpread> stretches;  // the whole stretches among them
        ChannelStatistics statistics;         // mean and line measurements; sd per call
    };
    struct Prepared {
        bool spectra = false;
        bool statistics = false;
        SpectrumEntry spectrum[2];
        StatisticsEntry series[2];
        std::vector<double> copy;         // the block as copied under the lock
        std::vector<double> frequencies;  // LiveInputs::frequencies handed back, for the next
    };

private:
    SpectrumEntry m_spectrum[2];
    StatisticsEntry m_statistics[2];
    SpectrumEntry m_valueSpectrum[2];
    StatisticsEntry m_valueStatistics[2];
};
