#pragma once
// The measurements a log takes of every block, by the names the file and the command line use.
#include <string>
#include <string_view>
#include <vector>

enum class LogMeasure { kMean, kRms, kMin, kMax, kPeakToPeak, kFrequency, kAmplitude, kThd, kSnr, kBandRms };
inline constexpr int kLogMeasureCount = 10;

// "mean", "rms", "min", "max", "pp", "frequency", "amplitude", "thd", "snr", "band_rms".
const char* LogMeasureKey(LogMeasure measure);
// "V", "Hz", "%", "dB".
const char* LogMeasureUnits(LogMeasure measure);
// Every measure, in the order above (the default of a log).
std::vector<LogMeasure> AllLogMeasures();

// "rms,thd,band_rms" (commas, no spaces needed, each name once) to measures in the order
// given; "all" or "" is every measure. false with the reason for anything else.
bool ParseLogMeasures(std::string_view text, std::vector<LogMeasure>& measures, std::string& reason);

// The band of band_rms.
struct LogBand {
    double low = 0.0;   // Hz
    double high = 0.0;  // Hz; high <= low or 0 means up to rate / 2
};
// "F1:F2" in Hz, 0 <= F1 < F2. false with the reason.
bool ParseLogBand(std::string_view text, LogBand& band, std::string& reason);

// Measures one block of n samples (n a power of two of at least 64) at `rate` samples/s.
// `spectrum` holds the block's one-sided power density (V²/Hz, n/2 bins from 0, bin 0 taken
// as no power), as the run made it with its window; band_rms sums it over the band's bins
// (bin k at k·rate/n Hz, both edges included): the band's rms by Parseval. Writes one value
// per measure, in the order of `measures`, into `out`.
void MeasureLogBlock(int n, const double* samples, const double* spectrum, double rate, const LogBand& band,
                     const std::vector<LogMeasure>& measures, double* out);
