#pragma once
// The rows of Export and Copy as plain text, without Qt: TAB-separated columns, CR LF line
// ends, every number as "%lg" prints it, '.' replaced by the locale's decimal separator.
//
// The record is read only by TakeSnapshot, under its locks; formatting and writing work on
// the snapshot, so the worker is never held up for the length of an export.
#include <cstddef>
#include <string>
#include <vector>

#include "analysis/spectrum_units.h"

struct MeasurementRecord;
class ShownMeasurement;

enum class RowKind {
    Samples,            // i / rate, timeSeries1[i] (, timeSeries2[i]); samplesAcquired rows
    SpectrumValues,     // frequencyAxis[i+1], spectrum1[i+1] (, spectrum2[i+1]); n/2 - 1 rows
    SpectrumLogarithms, // the same columns as the chart plots them (the clipboard): base-10
                        // logarithms, or the decibels themselves in a decibel unit; the
                        // snapshot holds the values, the logarithms are taken when printing
    Transfer,           // frequency, gain (dB), phase (degrees), coherence; bins 1 .. n/2 - 1
    Coherence           // frequency, coherence; bins 1 .. n/2 - 1
};

// How the rows are written. Text is the Export command's own format (above), unchanged.
// Csv (RFC 4180) starts with a header row naming each column and its unit, separates columns
// by commas, ends rows with CR LF and prints every number in the shortest form that reads back
// as the same double, always with a point: the decimal separator is not used.
enum class RowFormat { Text, Csv };

struct RowSnapshot {
    RowKind kind = RowKind::Samples;
    RowFormat format = RowFormat::Text;
    int rate = 0;
    bool threeColumns = false;
    int channel1 = 0, channel2 = 0;  // the record's selectors, for the column names
    std::vector<double> column1, column2, column3;  // column1 unused for Samples (i / rate)
    std::vector<double> column4;  // Transfer rows' coherence; empty otherwise
    // Sample rows of a triggered block: the first column is (i - triggerPoint) / rate, the time
    // from the trigger's crossing. -1 (an untriggered block) prints i / rate as always.
    double triggerPoint = -1.0;
    // Spectrum rows: the densities (V²/Hz) are printed in this unit. With the density itself
    // every value is printed exactly as it is held.
    SpectrumUnit unit = SpectrumUnit::kPowerDensity;
    double enbw = 0.0;  // Hz, the noise bandwidth of the spectra's window (for dBV)
    std::size_t Rows() const { return column2.size(); }
};

// Copies what the rows need from the record under its locks (seriesLock for samples,
// spectrumLock for spectra; never both at once). `samplesAcquired` is read once by the caller.
// Spectrum rows are printed in `unit`.
RowSnapshot TakeSnapshot(const MeasurementRecord& record, RowKind kind, int samplesAcquired,
                         SpectrumUnit unit = SpectrumUnit::kPowerDensity);

// The same for the measurement a view shows: the live record as above, or a value (read
// without a lock; samplesAcquired is its N).
RowSnapshot TakeSnapshot(const ShownMeasurement& shown, RowKind kind, int samplesAcquired,
                         SpectrumUnit unit = SpectrumUnit::kPowerDensity);

// The CSV header row for these rows, CR LF included: "time (s),input 1 (V),input 5 (V)" or
// "frequency (Hz),input 3 (V²/Hz)" (UTF-8). Names the inputs the columns came from.
std::string CsvHeader(const RowSnapshot& rows);

// Appends every row to `out`. Exactly what snprintf("%lg") would print in the C locale, with
// '.' replaced by `decimalSeparator` when it is not '.'. The rows are formatted in parts on
// several threads and joined in order; the text does not depend on how they were split.
void AppendRows(const RowSnapshot& rows, char decimalSeparator, std::string& out);

// Writes the rows to `path` through WriteUserFile (platform/user_file.h): a regular file is
// replaced only when every byte has been written and flushed, so on failure it is unchanged;
// a FIFO, a terminal, a file with several names or one in a folder we may not write is
// written in place; a directory is refused. `error` holds the system's reason for the path
// ("Permission denied", "No space left on device"). true on success.
bool WriteRowsFile(const RowSnapshot& rows, char decimalSeparator, const std::string& path,
                   std::string& error);

// Where a failed WriteRowsFile stopped: before anything was written (the path could not be
// opened or nothing could be made there) or while writing (a write, the flush or the final
// rename failed; a replaced file is unchanged all the same).
enum class WriteFailure { None, Create, Write };
bool WriteRowsFile(const RowSnapshot& rows, char decimalSeparator, const std::string& path,
                   std::string& error, WriteFailure& failure);

// The user's decimal separator: the numeric locale the environment names (LC_ALL,
// LC_NUMERIC, LANG), read without changing the program's own locale. '.' when that locale
// is not installed or its separator is more than one byte.
char LocaleDecimalSeparator();
