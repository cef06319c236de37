// Spectrum units: names, titles and the conversion of a density into each.
#include "analysis/spectrum_units.h"

#include <cmath>

namespace {

struct UnitEntry {
    SpectrumUnit unit;
    std::string_view key;
    Quantity quantity;
};

// In the order of the enumeration.
constexpr UnitEntry kUnits[kSpectrumUnitCount] = {
    // "Spetrum" is how the chart has always titled the density; the title stays as users know it.
    {SpectrumUnit::kPowerDensity, "V2/Hz", {"power spectral density", "V²/Hz", "Spetrum [V²/Hz]"}},
    {SpectrumUnit::kAmplitudeDensity, "V/rtHz", {"amplitude spectral density", "V/√Hz", "Spectrum [V/√Hz]"}},
    {SpectrumUnit::kDecibelDensity, "dBV/rtHz", {"amplitude spectral density", "dBV/√Hz", "Spectrum [dBV/√Hz]"}},
    {SpectrumUnit::kDecibelTone, "dBV", {"tone level per bin", "dBV", "Spectrum [dBV]"}},
};

const UnitEntry& EntryOf(SpectrumUnit unit) {
    const int index = static_cast<int>(unit);
    return kUnits[index >= 0 && index < kSpectrumUnitCount ? index : 0];
}

}  // namespace

Quantity SpectrumQuantity(SpectrumUnit unit) { return EntryOf(unit).quantity; }

double SpectrumValueIn(SpectrumUnit unit, double psd, double enbw) {
    switch (unit) {
        case SpectrumUnit::kPowerDensity:
            return psd;
        case SpectrumUnit::kAmplitudeDensity:
            return std::sqrt(psd);
        case SpectrumUnit::kDecibelDensity:
            // 20 log10 of the square root, taken without the root.
            return 10.0 * std::log10(psd);
        case SpectrumUnit::kDecibelTone:
            return 10.0 * std::log10(psd * enbw);
    }
    return psd;
}

bool IsDecibelUnit(SpectrumUnit unit) {
    return unit == SpectrumUnit::kDecibelDensity || unit == SpectrumUnit::kDecibelTone;
}

std::string_view SpectrumUnitKey(SpectrumUnit unit) { return EntryOf(unit).key; }

bool SpectrumUnitFromKey(std::string_view key, SpectrumUnit& unit) {
    for (const UnitEntry& entry : kUnits) {
        if (key == entry.key || key == entry.quantity.unit) {
            unit = entry.unit;
            return true;
        }
    }
    return false;
}

bool SpectrumUnitFromInt(int value, SpectrumUnit& unit) {
    if (value < 0 || value >= kSpectrumUnitCount) return false;
    unit = static_cast<SpectrumUnit>(value);
    return true;
}
