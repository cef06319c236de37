// Pins down the spectrum units: each conversion against its formula, a tone read in dBV
// through the real spectrum, and the names and titles of each unit.
#include "analysis/spectrum_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/power_spectrum.h"

namespace {

// Takes one density through the conversions with numbers that can be checked by hand: the square
// root of 4e-6 V²/Hz is 2e-3 V/√Hz, and the bandwidth enters the expected value of the tone level
// alone.
TEST(SpectrumUnits, EachUnitIsItsFormulaOfTheDensity) {
    const double psd = 4e-6;   // V²/Hz
    const double enbw = 12.5;  // Hz
    EXPECT_EQ(SpectrumValueIn(SpectrumUnit::kPowerDensity, psd, enbw), psd);  // untouched
    EXPECT_DOUBLE_EQ(SpectrumValueIn(SpectrumUnit::kAmplitudeDensity, psd, enbw), 2e-3);
    // 20 log10(2e-3) = -53.9794 dB.
    EXPECT_NEAR(SpectrumValueIn(SpectrumUnit::kDecibelDensity, psd, enbw), 20 * std::log10(2e-3), 1e-12);
    // 10 log10(4e-6 * 12.5) = 10 log10(5e-5) = -43.0103 dB.
    EXPECT_NEAR(SpectrumValueIn(SpectrumUnit::kDecibelTone, psd, enbw), -43.010299956639813, 1e-12);
    // A bin with zero density must read minus infinity, the limit of the logarithm, rather than
    // some floor value.
    EXPECT_EQ(SpectrumValueIn(SpectrumUnit::kDecibelDensity, 0.0, enbw), -INFINITY);
    EXPECT_TRUE(IsDecibelUnit(SpectrumUnit::kDecibelTone));
    EXPECT_FALSE(IsDecibelUnit(SpectrumUnit::kAmplitudeDensity));
}

// For amplitude 1 the bin's density is 0.5 / 19.53125 = 0.0256 V²/Hz; times the bandwidth, also
// 19.53125 Hz, that gives back 0.5 V², or -3.01 dBV.
TEST(SpectrumUnits, ToneOnABinReadsItsRmsLevelInDbv) {
    // With the rectangular window S1 = S2 = N, so the noise bandwidth rate·S2/S1² is rate/N.
    const int n = 1024;
    const double rate = 20000.0;
    const double df = rate / n;
    for (double amplitude : {1.0, 0.02, 3.5}) {
        std::vector<double> x(n);
        // Exactly 37 cycles fit into the 1024 samples, so the tone's power stays in bin 37; a
        // fractional count would leak into the neighbours and the level would read low.
        for (int i = 0; i < n; ++i) x[i] = amplitude * std::cos(2 * std::numbers::pi * 37 * i / n + 0.4);
        PowerSpectrum(n, x.data(), df);
        // PowerSpectrum leaves (bin number, density) pairs in x, hence the odd index for the
        // density.
        const double level = SpectrumValueIn(SpectrumUnit::kDecibelTone, x[2 * 37 + 1], rate * n / (1.0 * n * n));
        EXPECT_NEAR(level, 20 * std::log10(amplitude / std::sqrt(2.0)), 1e-9) << amplitude;
    }
}

TEST(SpectrumUnits, KeysTitlesAndStoredNumbers) {
    struct Case {
        SpectrumUnit unit;
        const char* key;
        const char* written;
        const char* title;
    };
    const Case cases[] = {
        {SpectrumUnit::kPowerDensity, "V2/Hz", "V²/Hz", "Spetrum [V²/Hz]"},
        {SpectrumUnit::kAmplitudeDensity, "V/rtHz", "V/√Hz", "Spectrum [V/√Hz]"},
        {SpectrumUnit::kDecibelDensity, "dBV/rtHz", "dBV/√Hz", "Spectrum [dBV/√Hz]"},
        {SpectrumUnit::kDecibelTone, "dBV", "dBV", "Spectrum [dBV]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(SpectrumUnitKey(c.unit), c.key);
        EXPECT_EQ(SpectrumQuantity(c.unit).unit, c.written);
        EXPECT_EQ(SpectrumQuantity(c.unit).axisTitle, c.title);
        for (const char* name : {c.key, c.written}) {
            // Start from a unit other than the expected one, so that a parser which returns true
            // without writing its result fails here.
            SpectrumUnit parsed = SpectrumUnit::kDecibelTone == c.unit ? SpectrumUnit::kPowerDensity
                                                                       : SpectrumUnit::kDecibelTone;
            EXPECT_TRUE(SpectrumUnitFromKey(name, parsed));
            EXPECT_EQ(parsed, c.unit);
        }
        SpectrumUnit stored{};
        EXPECT_TRUE(SpectrumUnitFromInt(static_cast<int>(c.unit), stored));
        EXPECT_EQ(stored, c.unit);
    }
    SpectrumUnit unit = SpectrumUnit::kAmplitudeDensity;
    // The near misses show that matching is exact: a change of case, a caret or a trailing space
    // is enough for refusal.
    for (const char* bad : {"", "dbv", "V^2/Hz", "dBV ", "W"}) EXPECT_FALSE(SpectrumUnitFromKey(bad, unit)) << bad;
    EXPECT_FALSE(SpectrumUnitFromInt(4, unit));
    EXPECT_FALSE(SpectrumUnitFromInt(-1, unit));
    EXPECT_EQ(unit, SpectrumUnit::kAmplitudeDensity);  // untouched by refusals
}

}  // namespace
