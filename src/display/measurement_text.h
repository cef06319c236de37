#pragma once
// The statistics of a channel as the view shows them and as qel-cli prints them: the level
// and spectral-line measurements of the block in the record, as text and as JSON.
#include <string>
#include <vector>

#include "analysis/block_measurements.h"

struct MeasurementRecord;
class ShownMeasurement;

// One channel's statistics: the mean of the block's N samples and the deviation of the
// samplesAcquired samples (the statistics line as it has always been), and the block's
// measurements over its N samples.
struct ChannelStatistics {
    int channel = 1;  // 1 or 2: the measurement channel
    int input = 1;    // the box's input, 1 .. 8
    double mean = 0.0;
    double sd = 0.0;
    BlockMeasurements block;
};

// Statistics of series `which` (1: timeSeries1, 2: timeSeries2) of the record. The series is
// copied under seriesLock and measured after the lock is released. samplesPerBlock and
// samplesAcquired are clamped to the record's arrays.
ChannelStatistics MeasureChannel(const MeasurementRecord& record, int which, int samplesPerBlock,
                                 int samplesAcquired);

// The same for the measurement a view shows: the live record as above, or a value, whose
// block is whole (samplesPerBlock and samplesAcquired are its N, whatever is given).
ChannelStatistics MeasureChannel(const ShownMeasurement& shown, int which, int samplesPerBlock,
                                 int samplesAcquired);

// One step of the converter behind series `which` of the record, in volts (0.32 mV): a line
// smaller than that is not reported.
double ConverterStep(const MeasurementRecord& record, int which);

// The channels the record holds (one or two), with their numbers and inputs, measured.
std::vector<ChannelStatistics> MeasureChannels(const MeasurementRecord& record, int samplesAcquired);

// "rms=%.4g, min=%.4g, max=%.4g, pp=%.4g, f=%.6g Hz, A=%.4g V, THD=%.4g%, SNR=%.1f dB" with
// the C locale's point whatever the user's locale is; "n/a" (without unit) for a value that
// could not be measured.
std::string MeasurementLine(const BlockMeasurements& m);

// A JSON document: "units" names the unit of every field, "channels" holds one object per
// channel with "channel", "input", "mean", "sd" and the fields of MeasurementFields(). Numbers
// are the shortest text that reads back as the same double; a value that could not be
// measured is null. Ends with a newline.
std::string MeasurementsJson(const std::vector<ChannelStatistics>& channels);
