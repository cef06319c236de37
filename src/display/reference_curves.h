#pragma once
// A reference measurement shown beneath a view's own: its curves in the world units the view's
// charts draw (seconds and volts; log10 of hertz and the spectrum's unit as SpectrumPoints of
// the view makes it) and its values read off at a chart's x for the readouts. Pure functions
// of a measurement value (a file opened, a run kept): no record, no lock, no Qt.
//
// Charts take the reference's channels by position, as the view takes its own: the upper chart
// (1) the reference's first channel, the lower chart (2) its second, which a one-channel
// reference does not have.
#include <string>
#include <vector>

#include "analysis/spectrum_units.h"
#include "engine/measurement_data.h"

// A borrowed curve: n points (x[k], y[k]), x never decreasing; n = 0 for none.
struct ReferenceSeries {
    const double* x = nullptr;
    const double* y = nullptr;
    int n = 0;
};

// The time series of chart `which` (1 or 2): the reference's own time axis and volts.
ReferenceSeries ReferenceTimeSeries(const MeasurementData& data, int which);

// The noise bandwidth of the reference's spectra in Hz (its own window, block length and rate),
// for dBV.
double ReferenceSpectrumEnbw(const MeasurementData& data);

// The spectrum chart's points of chart `which` in `unit`: x = log10 of the frequencies of bins
// 1 .. N/2 - 1, y = log10 of the value in the unit plus 1e-100, or the decibels of the power
// plus 1e-100; the numbers the view's SpectrumPoints makes of its own spectrum. Returns n
// (0, x and y empty, when the reference has no such channel).
int ReferenceSpectrumPoints(const MeasurementData& data, int which, SpectrumUnit unit, std::vector<double>& x,
                            std::vector<double>& y);

// The reference's value at world x of chart `which`, from its sample (or bin) nearest to it, as
// the view's readout writes its own: "V = 1.2345 V", or "3.21e-06 V²/Hz" in `unit`. Empty when
// the reference has no such channel or worldX lies more than half a sample spacing beyond its
// first or last sample.
std::string ReferenceValueText(const MeasurementData& data, bool spectrum, int which, double worldX,
                               SpectrumUnit unit = SpectrumUnit::kPowerDensity);

// The same value as the marker table's y column writes it ("1.2345 V", or the level in
// `unit`); empty as above.
std::string ReferenceCellText(const MeasurementData& data, bool spectrum, int which, double worldX,
                              SpectrumUnit unit = SpectrumUnit::kPowerDensity);

// What the readouts add for the reference: "   reference: V = 1.2345 V" under the pointer, and
// "   reference A: V = …  B: V = …" for the cursors (a cursor beyond the reference reads
// "n/a"). Empty when there is nothing to read at all.
std::string ReferencePointerText(const MeasurementData& data, bool spectrum, int which, double worldX,
                                 SpectrumUnit unit = SpectrumUnit::kPowerDensity);
std::string ReferenceCursorText(const MeasurementData& data, bool spectrum, int which, double worldA,
                                double worldB, SpectrumUnit unit = SpectrumUnit::kPowerDensity);
