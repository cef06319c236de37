#pragma once
// Export and Copy of the Data menu: the shown measurement as TAB-separated rows, to a file
// the user chooses or to the clipboard. What is written follows the view's display mode:
// spectrum rows in the spectrum mode, sample rows in the time series and statistics modes.
//
// User-interface thread only. The record is read once, under its locks, into a snapshot
// (TakeSnapshot); the rows are formatted and written from the snapshot without any lock, so
// a running acquisition is never held up for the length of an export.
#include <QString>

#include "analysis/spectrum_units.h"
#include "display/export_rows.h"
#include "display/shown_measurement.h"

class QWidget;

namespace export_commands {

// Copy refuses more samples than this in every mode (in the spectrum mode 32,767 rows).
inline constexpr int kMaxCopySamples = 65536;

// Messages, all shown with the warning icon.
inline constexpr const char* kNoData = "No available data";
inline constexpr const char* kTooManySamples = "Too many samples. Use File/Export.";
inline constexpr const char* kNoMemory = "Can't allocate memory";

// The save dialog's filter and the suffix given to a name typed without one. The text rows
// stay the first choice; the CSV entry writes CSV (and gives a bare name the suffix "csv").
inline constexpr const char* kCsvFilter = "CSV (comma-separated, with header) (*.csv)";
inline constexpr const char* kFileFilter =
    "Text files (*.txt);;CSV (comma-separated, with header) (*.csv);;All files (*)";
inline constexpr const char* kDefaultSuffix = "bin";

// Asks for a file (the save dialog confirms before an existing file is replaced) and writes
// the rows there, as text rows or, when the CSV entry was chosen, as CSV. The file is replaced only once
// every row is written; when it cannot be created or written the user is told the path and the reason, and an
// existing file keeps its contents. Spectrum values are written in `unit` (the unit the view shows). The rows
// are those of `shown`: the live record unless a view shows a measurement of its document's own.
void ExportRows(QWidget* parent, bool spectrumMode, SpectrumUnit unit = SpectrumUnit::kPowerDensity,
                const ShownMeasurement& shown = ShownMeasurement());

// Puts the rows on the clipboard as text followed by one space; spectrum rows as the chart
// plots them: base-10 logarithms of the frequencies and of the values in `unit`, or, in a
// decibel unit, the decibels themselves.
void CopyRows(bool spectrumMode, SpectrumUnit unit = SpectrumUnit::kPowerDensity,
              const ShownMeasurement& shown = ShownMeasurement());
// The same for rows of any kind (the transfer function's and the coherence's among them).
void ExportRowsOf(QWidget* parent, RowKind kind, SpectrumUnit unit = SpectrumUnit::kPowerDensity,
                  const ShownMeasurement& shown = ShownMeasurement());
void CopyRowsOf(RowKind kind, SpectrumUnit unit = SpectrumUnit::kPowerDensity,
                const ShownMeasurement& shown = ShownMeasurement());

}  // namespace export_commands
