#pragma once
// The texts that read values off the measurement view's charts, in real units with
// engineering prefixes ("12.35 ms", "1.000 kHz"). UTF-8; no Qt.
#include <string>

#include "analysis/spectrum_units.h"

// value in engineering notation with `digits` significant digits and the SI prefix of its
// power of a thousand, then a space and the unit: (0.01235, 4, "s") gives "12.35 ms",
// (1000, 4, "Hz") "1.000 kHz", (0, 4, "V") "0.000 V". Outside 1e-24 .. 1e27, or not finite,
// the value is written in "%.*g" form before the unit.
std::string EngineeringText(double value, int digits, const char* unit);

// A power density as "%.3g V²/Hz": "3.21e-06 V²/Hz". In another unit the density is first
// converted as the chart shows it (`enbw` in Hz, for dBV): "%.3g V/√Hz", "%.2f dBV/√Hz",
// "%.2f dBV".
std::string DensityText(double density, SpectrumUnit unit = SpectrumUnit::kPowerDensity, double enbw = 0.0);

// The sample under the pointer: "t = 12.35 ms  V = 1.2345 V" for a time series,
// "f = 1.000 kHz  3.21e-06 V²/Hz" for a spectrum (x in hertz, y in V²/Hz: the caller takes
// them back from the logarithms the chart draws).
// `unit` and `enbw` say how a spectrum's density is shown (DensityText).
std::string PointerReadout(bool spectrum, double x, double y, SpectrumUnit unit = SpectrumUnit::kPowerDensity,
                           double enbw = 0.0);

// One chart's two cursors A and B on samples (xA, yA) and (xB, yB), real units as above.
// Time series: both samples, Δt, 1/Δt and ΔV. Spectrum: both samples, Δf, the level of B
// against A in dB, and the rms of the band between the cursors (bandRms, in volts).
// The levels are densities in V²/Hz, shown in `unit` as PointerReadout shows them.
std::string CursorReadout(bool spectrum, double xA, double yA, double xB, double yB, double bandRms,
                          SpectrumUnit unit = SpectrumUnit::kPowerDensity, double enbw = 0.0);
