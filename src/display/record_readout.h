#pragma once
// Values read off the measurement view's charts, taken from the shared record (theRecord) at a
// chart's world x: seconds for a time series, log10 of hertz for a spectrum (the logarithms the
// chart draws). No Qt.
//
// Threads: any thread. Each call holds seriesLock (time series) or spectrumLock (spectra) while
// it reads the arrays, never both, and only for the look-up.
#include <string>
#include <vector>

#include "display/marker_rows.h"

#include "analysis/spectrum_units.h"

class ShownMeasurement;

// The sample of chart `which` (1 or 2) nearest to worldX, as PointerReadout writes it; empty
// when the record holds no usable block. A spectrum's level is given in `unit`, the one the
// view shows (with the bandwidth of the window its spectra were made with).
std::string RecordPointerReadout(bool spectrum, int which, double worldX,
                                 SpectrumUnit unit = SpectrumUnit::kPowerDensity);

// Both cursors of chart `which` at world x worldA and worldB, as CursorReadout writes it, with
// the band rms over the bins between them in spectrum mode; empty without a usable block.
std::string RecordCursorReadout(bool spectrum, int which, double worldA, double worldB,
                                SpectrumUnit unit = SpectrumUnit::kPowerDensity);

// The marker table's rows of chart `which` for cursors at world x worldA and worldB (marker_rows.h),
// read off the samples nearest to them; none without a usable block.
std::vector<MarkerRow> RecordCursorRows(bool spectrum, int which, double worldA, double worldB,
                                        SpectrumUnit unit = SpectrumUnit::kPowerDensity);

// The world x (log10 of hertz) of the highest spectral peak of chart `which` between the world
// x values lo and hi whose power is below that of the bin at worldBelow, or the highest of all
// when worldBelow is not given (NaN); NaN when there is none.
double RecordPeakBelow(int which, double lo, double hi, double worldBelow);

// The same four for a measurement shown (shown_measurement.h): the live record as above, or
// a value, read without a lock.
std::string PointerReadoutOf(const ShownMeasurement& shown, bool spectrum, int which, double worldX,
                             SpectrumUnit unit = SpectrumUnit::kPowerDensity);
std::string CursorReadoutOf(const ShownMeasurement& shown, bool spectrum, int which, double worldA,
                            double worldB, SpectrumUnit unit = SpectrumUnit::kPowerDensity);
std::vector<MarkerRow> CursorRowsOf(const ShownMeasurement& shown, bool spectrum, int which, double worldA,
                                    double worldB, SpectrumUnit unit = SpectrumUnit::kPowerDensity);
double PeakBelowOf(const ShownMeasurement& shown, int which, double lo, double hi, double worldBelow);
