#pragma once
// The units a spectrum can be shown in. The acquisition always computes the one-sided power
// spectral density in V²/Hz; a unit is only a way of showing those numbers, converted value by
// value when they are drawn or written.
#include <string_view>

#include "analysis/quantity.h"

enum class SpectrumUnit : int {
    kPowerDensity = 0,      // V²/Hz, the density as computed
    kAmplitudeDensity = 1,  // V/√Hz, its square root
    kDecibelDensity = 2,    // dBV/√Hz, 10 log10 of the density (20 log10 of its square root)
    kDecibelTone = 3,       // dBV, 10 log10 of density times the window's noise bandwidth:
                            // the power of a tone within one bin, relative to 1 V rms
};
inline constexpr int kSpectrumUnitCount = 4;

// The quantity of a spectrum shown in `unit`. The density's axis title is the chart's
// title as it has always been spelled ("Spetrum [V²/Hz]").
Quantity SpectrumQuantity(SpectrumUnit unit);

// The value of a density `psd` (V²/Hz) in `unit`. `enbw` is the equivalent noise bandwidth of
// the spectrum's window in Hz (rate · S2 / S1², for the rectangular window rate / N); only
// dBV uses it. V²/Hz returns psd itself, untouched. A zero density gives -inf in decibels.
double SpectrumValueIn(SpectrumUnit unit, double psd, double enbw);

// Decibel units are drawn on a linear axis; the others on a logarithmic one.
bool IsDecibelUnit(SpectrumUnit unit);

// The word a command line takes: "V2/Hz", "V/rtHz", "dBV/rtHz", "dBV".
std::string_view SpectrumUnitKey(SpectrumUnit unit);
// The unit for a key, or for the unit as written ("V²/Hz", "V/√Hz", "dBV/√Hz"); case matters,
// as it does in "dBV". false for anything else, unit untouched.
bool SpectrumUnitFromKey(std::string_view key, SpectrumUnit& unit);
// The unit for a stored number; false when the number names no unit.
bool SpectrumUnitFromInt(int value, SpectrumUnit& unit);
