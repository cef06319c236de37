#pragma once
// Measurements of one block of samples: level (RMS, minimum, maximum, peak-to-peak) and the
// strongest spectral line with its distortion and noise.
//
// Pure functions; each call allocates two work arrays of n doubles.
#include <array>
#include <string_view>

#include "analysis/quantity.h"

struct BlockMeasurements {
    double rms = 0.0;            // V, sqrt(mean of x²): the constant part included
    double minimum = 0.0;        // V
    double maximum = 0.0;        // V
    double peakToPeak = 0.0;     // V, maximum - minimum
    double lineFrequency = 0.0;  // Hz, the strongest line above DC, between bins
    double lineAmplitude = 0.0;  // V rms of that line
    double thd = 0.0;            // %, harmonics 2 to 5 of the line (those below Nyquist)
    double snr = 0.0;            // dB, the line against the noise (all but DC, line, harmonics)
};

// Measures n samples taken at `rate` samples per second. The level needs n >= 1; the spectral
// part needs n a power of two of at least 64 and rate > 0, and is NaN otherwise (NaN as well:
// THD and SNR of a block without any line; THD when no harmonic lies below Nyquist or the
// line lies within 11 bins of DC, where its harmonics' bins would overlap its own).
//
// The spectral part: the mean is taken off, the block is weighted with the Blackman-Harris
// window (window.h) and transformed. A line's power is the sum of the bins within
// 5 of its peak bin, scaled so that by Parseval it is the line's mean square whatever its
// offset from the bin centre; its frequency is the power-weighted mean frequency of those
// bins. The noise is the mean power of every other bin from bin 6 up, times the n/2 bins of
// the band from 0 to rate/2.
BlockMeasurements MeasureBlock(int n, const double* x, double rate);

// A channel's statistics as the Statistics view and qel-cli --stats give them: the mean of
// the block's n samples, the deviation of the `acquired` samples read so far (n once the block
// is complete; the statistics line has always counted them so), and MeasureBlock of the n
// samples. x holds max(n, acquired) values.
struct SeriesStatistics {
    double mean = 0.0;
    double sd = 0.0;
    BlockMeasurements block;
};
SeriesStatistics MeasureSeries(int n, int acquired, const double* x, double rate);

// One measurement with its name as a program reads it and its quantity and unit.
struct MeasurementField {
    std::string_view key;  // "rms", "min", "max", "peak_to_peak", "line_frequency", ...
    Quantity quantity;
    double BlockMeasurements::*value;
};
const std::array<MeasurementField, 8>& MeasurementFields();
