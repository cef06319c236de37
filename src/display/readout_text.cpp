// Readout texts of the measurement view.
#include "display/readout_text.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

namespace {

// The format must take its precision through "*" and then one double, as the arguments are passed
// in that order. Text beyond 63 characters is cut.
std::string Printf(const char* format, int precision, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, precision, value);
    return buffer;
}

// Prefixes for powers of a thousand from 1e-24 to 1e24.
const char* const kPrefixes[] = {"y", "z", "a", "f", "p", "n", "µ", "m", "", "k", "M", "G", "T", "P", "E", "Z", "Y"};

// b - a, and 0 when that is below the resolution of the two values: equal readings taken
// through different arithmetic must not show a difference of some attovolts.
double Difference(double a, double b) {
    const double d = b - a;
    // The tolerance is relative to the larger magnitude: near 1 V, differences up to 1e-12 V count
    // as none. Using <= lets two zeros through as well.
    return std::fabs(d) <= 1e-12 * std::max(std::fabs(a), std::fabs(b)) ? 0.0 : d;
}

}  // namespace

std::string EngineeringText(double value, int digits, const char* unit) {
    digits = std::max(digits, 1);
    const std::string space = std::string(" ") + unit;
    if (!std::isfinite(value)) return Printf("%.*g", digits, value) + space;
    // Zero has to leave before the logarithm below, which would be minus infinity and has no int
    // value.
    if (value == 0) return Printf("%.*f", digits - 1, 0.0) + space;
    // The floor rounds towards minus infinity, so small values keep one to three digits before the
    // point: 0.01235 has log10 of about -1.91, a third of that floors to -1, and the result is
    // 12.35 with exponent -3.
    int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value)) / 3)) * 3;
    double scaled = value / std::pow(10.0, exponent);
    // Rounding to the digits shown may carry into the next power of a thousand (999.96 ms
    // shown with four digits is 1.000 s).
    int whole = static_cast<int>(std::floor(std::log10(std::fabs(scaled)))) + 1;
    // This rounds to the decimals that will be printed, only to test for the carry; the text
    // itself is made from the unrounded value.
    const double rounded = std::round(scaled * std::pow(10.0, digits - whole)) / std::pow(10.0, digits - whole);
    if (std::fabs(rounded) >= 1000) {
        exponent += 3;
        scaled = value / std::pow(10.0, exponent);
        // After the carry the scaled value can lie just below 1, where counting its digits would
        // give 0 and one decimal too many; it prints as 1, hence one digit.
        whole = 1;
    }
    // Tested after the carry, which can lift the exponent from 24 to 27, past the end of the
    // prefix table.
    if (exponent < -24 || exponent > 24) return Printf("%.*g", digits, value) + space;
    // With two digits asked for, 123.4 would need -1 decimals; it gets none and prints as 123.
    const std::string number = Printf("%.*f", std::max(digits - whole, 0), scaled);
    // Exponent -24 is entry 0 of the table, so -3 gives entry 7, "m", and 0 gives entry 8, the
    // empty prefix.
    return number + " " + kPrefixes[(exponent + 24) / 3] + unit;
}

std::string DensityText(double density, SpectrumUnit unit, double enbw) {
    if (unit == SpectrumUnit::kPowerDensity) return Printf("%.*g", 3, density) + " V²/Hz";
    const double shown = SpectrumValueIn(unit, density, enbw);
    const std::string_view name = SpectrumQuantity(unit).unit;
    return Printf(IsDecibelUnit(unit) ? "%.*f" : "%.*g", IsDecibelUnit(unit) ? 2 : 3, shown) + " " + std::string(name);
}

std::string PointerReadout(bool spectrum, double x, double y, SpectrumUnit unit, double enbw) {
    if (spectrum) return "f = " + EngineeringText(x, 4, "Hz") + "  " + DensityText(y, unit, enbw);
    return "t = " + EngineeringText(x, 4, "s") + "  V = " + EngineeringText(y, 5, "V");
}

std::string CursorReadout(bool spectrum, double xA, double yA, double xB, double yB, double bandRms,
                          SpectrumUnit unit, double enbw) {
    const double dx = Difference(xA, xB);
    if (spectrum) {
        // The ratio is taken from the densities themselves, so it does not depend on the unit
        // shown. These are powers, hence the factor 10: 1e-6 against 1e-4 gives 20.00 dB. A level
        // of zero has no logarithm and reads "n/a".
        const std::string level = yA > 0 && yB > 0 ? Printf("%.*f", 2, 10 * std::log10(yB / yA)) + " dB"
                                                   : std::string("n/a");
        return "A: " + PointerReadout(true, xA, yA, unit, enbw) + "   B: " + PointerReadout(true, xB, yB, unit, enbw) +
               "   Δf = " + EngineeringText(dx, 4, "Hz") + "  B/A = " + level +
               "  band = " + EngineeringText(bandRms, 4, "V") + " rms";
    }
    // Cursors on the same sample have no inverse. The sign is kept: B left of A gives a negative
    // Δt and a negative 1/Δt.
    const std::string inverse = dx != 0 ? EngineeringText(1 / dx, 4, "Hz") : std::string("n/a");
    return "A: " + PointerReadout(false, xA, yA) + "   B: " + PointerReadout(false, xB, yB) +
           "   Δt = " + EngineeringText(dx, 4, "s") + "  1/Δt = " + inverse +
           "  ΔV = " + EngineeringText(Difference(yA, yB), 5, "V");
}
