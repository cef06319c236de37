#pragma once
// The rows of Export and Copy as plain text, without Qt: TAB-separated columns, CR LF line
// ends, every number as "%lg" prints it, '.' replaced by the locale's decimal separator.
//
// The record is read only by TakeSnapshot, under its locks; formatting and writing work on
// the snapshot, so the worker is never held up for the length of an export.
#include <cstddef>
#include <string>
#include <vector>

struct MeasurementRecord;

enum class RowKind {
    Samples,            // i / rate, timeSeries1[i] (, timeSeries2[i]); samplesAcquired rows
    SpectrumValues,     // frequencyAxis[i+1], spectrum1[i+1] (, spectrum2[i+1]); n/2 - 1 rows
    SpectrumLogarithms  // the same columns as base-10 logarithms (the clipboard); the
                        // snapshot holds the values, the logarithms are taken when printing
};

struct RowSnapshot {
    RowKind kind = RowKind::Samples;
    int rate = 0;
    bool threeColumns = false;
    std::vector<double> column1, column2, column3;  // column1 unused for Samples (i / rate)
    std::size_t Rows() const { return column2.size(); }
};

// Copies what the rows need from the record under its locks (seriesLock for samples,
// spectrumLock for spectra; never both at once). `samplesAcquired` is read once by the caller.
RowSnapshot TakeSnapshot(const MeasurementRecord& record, RowKind kind, int samplesAcquired);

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
