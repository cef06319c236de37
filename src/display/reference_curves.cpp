// The reference measurement's curves and values in the view's units.
#include "display/reference_curves.h"

#include <algorithm>
#include <cmath>

#include "analysis/window.h"
#include "display/chart_zoom.h"
#include "display/readout_text.h"

namespace {

// The pointer is borrowed from data. Null means a chart number other than 1 or 2; a channel the
// reference lacks comes back as its own array, and callers find out from the length.
const Values* VoltsOf(const MeasurementData& data, int which) {
    const Values& volts = which == 2 ? data.volts2 : data.volts1;
    return which == 1 || which == 2 ? &volts : nullptr;
}

const Values* SpectrumOf(const MeasurementData& data, int which) {
    const Values& spectrum = which == 2 ? data.spectrum2 : data.spectrum1;
    return which == 1 || which == 2 ? &spectrum : nullptr;
}

// The spectrum chart's bins are 1 .. N/2 - 1: the arrays hold N/2 values from bin 0.
int SpectrumBins(const MeasurementData& data, const Values& spectrum) {
    // The shorter array sets the limit, so a measurement whose axis and spectrum differ in length
    // is not read past either end. 512 values held give 511 bins, as bin 0 is left out.
    const std::size_t held = std::min(data.frequency.size(), spectrum.size());
    return held > 1 ? static_cast<int>(held) - 1 : 0;
}

// The index of the value of x (n of them, never decreasing) nearest to `value`, or -1 when
// `value` lies more than half a spacing beyond either end (or there is nothing).
int NearestWithin(const double* x, int n, double value) {
    // NaN must be caught here: every comparison with it is false, so it would pass the range test
    // below.
    if (n < 1 || std::isnan(value)) return -1;
    // Half the mean spacing is the tolerance at the ends: for samples at 0, 1, 2 and 3 ms, 3.4 ms
    // still reads the last one and 3.6 ms gives -1. A lone sample has no spacing and matches only
    // its exact x.
    const double half = n > 1 ? (x[n - 1] - x[0]) / (n - 1) / 2 : 0.0;
    if (value < x[0] - half || value > x[n - 1] + half) return -1;
    return NearestSample(x, n, value);
}

}  // namespace

ReferenceSeries ReferenceTimeSeries(const MeasurementData& data, int which) {
    const Values* volts = VoltsOf(data, which);
    if (!volts) return {};
    const int n = static_cast<int>(std::min(data.time.size(), volts->size()));
    if (n < 1) return {};
    // These pointers lead into data's own arrays, so the curve must not outlive data or a change
    // in the size of those arrays.
    return ReferenceSeries{data.time.data(), volts->data(), n};
}

double ReferenceSpectrumEnbw(const MeasurementData& data) {
    return SpectrumEnbw(data.window, data.samplesPerBlock, data.rate);
}

int ReferenceSpectrumPoints(const MeasurementData& data, int which, SpectrumUnit unit, std::vector<double>& x,
                            std::vector<double>& y) {
    // Cleared before the channel is looked up, so an early return does not leave the caller with
    // points from a previous call.
    x.clear();
    y.clear();
    const Values* spectrum = SpectrumOf(data, which);
    if (!spectrum) return 0;
    const int n = SpectrumBins(data, *spectrum);
    x.resize(n);
    y.resize(n);
    const double* frequency = data.frequency.data();
    const double* power = spectrum->data();
    // As the view's own points (SpectrumPoints): V²/Hz straight, other units through the same
    // conversion, a zero power lifted by 1e-100 off minus infinity.
    if (unit == SpectrumUnit::kPowerDensity) {
        for (int i = 0; i < n; ++i) {
            // Starting at bin 1 keeps 0 Hz, whose logarithm is minus infinity, out of the curve.
            x[i] = std::log10(frequency[i + 1]);
            y[i] = std::log10(power[i + 1] + 1e-100);
        }
        return n;
    }
    const double enbw = ReferenceSpectrumEnbw(data);
    const bool decibels = IsDecibelUnit(unit);
    for (int i = 0; i < n; ++i) {
        x[i] = std::log10(frequency[i + 1]);
        // The offset goes wherever the logarithm is taken. Decibel units take it inside the
        // conversion, so the power is lifted beforehand; the others are converted first and lifted
        // just before the log10 here. Decibels are then drawn as they are, without a second
        // logarithm.
        y[i] = decibels ? SpectrumValueIn(unit, power[i + 1] + 1e-100, enbw)
                        : std::log10(SpectrumValueIn(unit, power[i + 1], enbw) + 1e-100);
    }
    return n;
}

std::string ReferenceValueText(const MeasurementData& data, bool spectrum, int which, double worldX,
                               SpectrumUnit unit) {
    const std::string value = ReferenceCellText(data, spectrum, which, worldX, unit);
    // An empty cell stays empty and gets no "V = ", because the pointer and cursor texts test for
    // emptiness to tell that there is no value.
    return spectrum || value.empty() ? value : "V = " + value;
}

std::string ReferenceCellText(const MeasurementData& data, bool spectrum, int which, double worldX,
                              SpectrumUnit unit) {
    if (spectrum) {
        const Values* power = SpectrumOf(data, which);
        if (!power) return {};
        const int n = SpectrumBins(data, *power);
        // NearestWithin sees the axis from bin 1, so its index is one less than the bin number. A
        // missing channel has n = 0 and comes back as -1.
        const int k = NearestWithin(data.frequency.data() + 1, n, std::pow(10.0, worldX));
        if (k < 0) return {};
        return DensityText((*power)[k + 1], unit, ReferenceSpectrumEnbw(data));
    }
    const ReferenceSeries series = ReferenceTimeSeries(data, which);
    // A chart number or channel that does not exist gives a series with n = 0, so the same -1
    // covers it and y is not touched.
    const int i = NearestWithin(series.x, series.n, worldX);
    if (i < 0) return {};
    // Five digits, matching the voltage in PointerReadout, so both readings can be compared digit
    // by digit.
    return EngineeringText(series.y[i], 5, "V");
}

std::string ReferencePointerText(const MeasurementData& data, bool spectrum, int which, double worldX,
                                 SpectrumUnit unit) {
    const std::string value = ReferenceValueText(data, spectrum, which, worldX, unit);
    return value.empty() ? std::string() : "   reference: " + value;
}

std::string ReferenceCursorText(const MeasurementData& data, bool spectrum, int which, double worldA,
                                double worldB, SpectrumUnit unit) {
    const std::string a = ReferenceValueText(data, spectrum, which, worldA, unit);
    const std::string b = ReferenceValueText(data, spectrum, which, worldB, unit);
    // One cursor within the reference is enough for a text; the other then reads "n/a".
    if (a.empty() && b.empty()) return {};
    return "   reference A: " + (a.empty() ? std::string("n/a") : a) + "  B: " + (b.empty() ? std::string("n/a") : b);
}
