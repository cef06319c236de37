// Pins down what a view keeps of the published block: the statistics it keeps are bit for bit
// those measured afresh, for every count of samples acquired during the next block, and the
// spectrum points those of SpectrumPoints; both are made again when the record's serial says
// the block changed, or the unit shown.
#include "display/gui/view_block_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "analysis/statistics.h"
#include "display/gui/qel_view.h"
#include "engine/measurement_record.h"

namespace {

constexpr int kRate = 50000;

// A block of n samples on both channels, shifted by `shift` volts, as the worker publishes it.
void Publish(int n, double shift) {
    theRecord.rate = kRate;
    theRecord.samplesPerBlock = n;
    theRecord.channel1 = 1;
    theRecord.channel2 = 2;
    for (int i = 0; i < n; ++i) theRecord.frequencyAxis[i] = double(i) * kRate / n;
    {
        CSingleLock lock(&seriesLock, true);
        for (int i = 0; i < n; ++i) {
            theRecord.timeSeries1[i] =
                shift + 9.9 + 1e-3 * std::sin(2 * std::numbers::pi * 1234.5 * i / kRate);
            theRecord.timeSeries2[i] = shift - 0.5 * std::cos(2 * std::numbers::pi * 777.7 * i / kRate);
        }
        ++theRecord.seriesSerial;
    }
    {
        CSingleLock lock(&spectrumLock, true);
        for (int i = 0; i < n / 2; ++i)
            theRecord.spectrum1[i] = theRecord.spectrum2[i] = (1 + shift) * 1e-6 / (i + 1);
        ++theRecord.spectrumSerial;
    }
    theRecord.samplesAcquired = n;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSameStatistics(const ChannelStatistics& kept, const ChannelStatistics& fresh) {
    EXPECT_TRUE(SameBits(kept.mean, fresh.mean)) << kept.mean << " " << fresh.mean;
    EXPECT_TRUE(SameBits(kept.sd, fresh.sd)) << kept.sd << " " << fresh.sd;
    for (const MeasurementField& field : MeasurementFields())
        EXPECT_TRUE(SameBits(kept.block.*field.value, fresh.block.*field.value)) << field.key;
}

TEST(ViewBlockCache, StatisticsForEveryCountAcquiredAreThoseMeasuredAfresh) {
    const int n = 65536;
    Publish(n, 0.0);
    ViewBlockCache cache;
    // During the next block samplesAcquired runs from 0 to N over the same series: counts
    // below, at and across the 4,096-sample stretches.
    for (int acquired : {n, 2, 3, 4095, 4096, 4097, 12288, 30001, n - 1, n}) {
        SCOPED_TRACE(acquired);
        for (int which : {1, 2}) {
            const ChannelStatistics kept = cache.Statistics(which, n, acquired);
            ExpectSameStatistics(kept, MeasureChannel(theRecord, which, n, acquired));
            const double* series = which == 1 ? theRecord.timeSeries1 : theRecord.timeSeries2;
            EXPECT_TRUE(SameBits(kept.sd, SampleStdDev(acquired, series)));
        }
    }
}

TEST(ViewBlockCache, ANewBlockIsMeasuredAgainAndTheSameBlockIsNot) {
    const int n = 4096;
    Publish(n, 0.0);
    ViewBlockCache cache;
    const ChannelStatistics first = cache.Statistics(1, n, n);
    const std::vector<double> firstY = cache.Spectrum(1, n, SpectrumUnit::kPowerDensity, 0.0).y;

    // The worker publishes the next block: both are made from it.
    Publish(n, 0.25);
    const ChannelStatistics second = cache.Statistics(1, n, n);
    ExpectSameStatistics(second, MeasureChannel(theRecord, 1, n, n));
    EXPECT_NE(second.mean, first.mean);
    std::vector<double> x, y;
    SpectrumPoints(n, theRecord.frequencyAxis, theRecord.spectrum1, x, y, SpectrumUnit::kPowerDensity, 0.0);
    const ViewBlockCache::SpectrumSeries& points = cache.Spectrum(1, n, SpectrumUnit::kPowerDensity, 0.0);
    EXPECT_EQ(points.y, y);
    EXPECT_EQ(points.x, x);
    EXPECT_NE(points.y, firstY);

    // Another unit of the same block: its own points.
    SpectrumPoints(n, theRecord.frequencyAxis, theRecord.spectrum1, x, y, SpectrumUnit::kDecibelDensity, 0.0);
    EXPECT_EQ(cache.Spectrum(1, n, SpectrumUnit::kDecibelDensity, 0.0).y, y);

    theRecord.samplesAcquired = 0;
}

}  // namespace
