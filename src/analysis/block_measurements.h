#pragma once
// Measurements of one block of samples: level (RMS, minimum, maximum, peak-to-peak) and the
// strongest spectral line with its distortion and noise.
//
// Pure functions, for any thread; each call allocates work arrays of about 2.5 n doubles, and the
// window table of the last two block lengths is kept (8 MiB at 2^20).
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
// offset from the bin centre. Its frequency and amplitude are then refined by a least-squares
// sine fit (sine_fit.h) started from the power-weighted mean frequency of those bins and
// weighted by the same window: within 0.001 dB and 0.01 bin for a clean tone from 3 bins above
// DC to 3 bins below Nyquist. The noise is the mean power of every other bin from bin 6 up,
// times the n/2 bins of the band from 0 to rate/2.
//
// There is no line (frequency, amplitude, THD and SNR NaN) when the strongest bin does not
// stand 30 times above the mean noise power of a bin, or when the line's peak amplitude is
// below `resolution` (one step of the converter that took the samples, in volts; 0: no such
// limit) or below 1e-12 of the block's largest magnitude (the rounding of a steady block).
BlockMeasurements MeasureBlock(int n, const double* x, double rate, double resolution = 0.0);

// A channel's statistics as the Statistics view and qel-cli --stats give them: the mean of
// the block's n samples, the deviation of the `acquired` samples read so far (n once the block
// is complete; the statistics line has always counted them so), and MeasureBlock of the n
// samples. x holds max(n, acquired) values.
struct SeriesStatistics {
    double mean = 0.0;
    double sd = 0.0;
    BlockMeasurements block;
};
// `resolution` is the converter's step in volts, as for MeasureBlock.
SeriesStatistics MeasureSeries(int n, int acquired, const double* x, double rate, double resolution = 0.0);

// One measurement with its name as a program reads it and its quantity and unit.
struct MeasurementField {
    std::string_view key;  // "rms", "min", "max", "peak_to_peak", "line_frequency", ...
    Quantity quantity;
    double BlockMeasurements::*value;
};
const std::array<MeasurementField, 8>& MeasurementFields();
