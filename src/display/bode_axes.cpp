// Axis ticks and readout texts of the frequency-response charts.
#include "display/bode_axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

struct Prefix {
    double scale;
    const char* name;
};

}  // namespace

// Rounding the exponent gives a decade its exact label even when its last digits are off: 1e5 has
// exponent 5, leaving 10^2 and "100k". Needs hertz above zero; a value between decades gets the
// label of the nearest one on the log scale.
std::string DecadeLabel(double hertz) {
    const int exponent = static_cast<int>(std::lround(std::log10(hertz)));
    if (exponent >= 6) return Format("%g", std::pow(10.0, exponent - 6)) + "M";
    if (exponent >= 3) return Format("%g", std::pow(10.0, exponent - 3)) + "k";
    return Format("%g", std::pow(10.0, exponent));
}

std::vector<AxisTick> LogFrequencyTicks(double lo, double hi) {
    std::vector<AxisTick> ticks;
    if (!(lo > 0.0) || !(hi > lo)) return ticks;
    // The slack keeps a limit that sits on a decade from counting as one decade more, which could
    // switch the minor ticks off: 1 Hz to 1 MHz must give 0 and 6, still few enough for them.
    const int first = static_cast<int>(std::floor(std::log10(lo) + 1e-9));
    const int last = static_cast<int>(std::ceil(std::log10(hi) - 1e-9));
    const bool minor = last - first <= 6;
    for (int e = first; e <= last; ++e) {
        const double decade = std::pow(10.0, e);
        for (int m = 1; m <= 9; ++m) {
            const double f = decade * m;
            if (f < lo * (1 - 1e-9) || f > hi * (1 + 1e-9)) continue;
            if (m == 1)
                ticks.push_back({f, true, DecadeLabel(f)});
            else if (minor)
                ticks.push_back({f, false, {}});
        }
    }
    return ticks;
}

std::vector<AxisTick> LinearTicks(double& lo, double& hi, int maxTicks, bool degrees) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || hi < lo) lo = hi = 0.0;
    // A flat range has no usable step, so it is opened up first. With both ends at 50 it becomes
    // 45..55; maxTicks 5 then gives raw 2, step 2 and ticks from 44 to 56, seven in all, because
    // widening to whole steps can exceed maxTicks.
    if (hi - lo < 1e-9 * std::max(1.0, std::abs(lo))) {
        const double pad = degrees ? 45.0 : std::max(1.0, std::abs(lo) * 0.1);
        lo -= pad;
        hi += pad;
    }
    maxTicks = std::max(2, maxTicks);
    const double raw = (hi - lo) / maxTicks;
    double step;
    // Phase steps finer than 10 degrees fall through to the 1, 2, 5 rule below. Ranges too wide
    // for the table keep its last step and get more ticks.
    if (degrees && raw >= 10.0) {
        static const double kDegreeSteps[] = {15, 30, 45, 90, 180, 360, 720, 1440, 3600, 7200, 14400};
        step = kDegreeSteps[std::size(kDegreeSteps) - 1];
        for (double s : kDegreeSteps) {
            if (s >= raw) {
                step = s;
                break;
            }
        }
    } else {
        const double power = std::pow(10.0, std::floor(std::log10(raw)));
        // Stands when raw is above 5 * power: raw 7 gives step 10.
        step = 10 * power;
        for (double m : {1.0, 2.0, 5.0}) {
            if (m * power >= raw) {
                step = m * power;
                break;
            }
        }
    }
    // The slack here and on the upper end keeps a limit already on a step from moving out by
    // another one.
    lo = std::floor(lo / step + 1e-9) * step;
    hi = std::ceil(hi / step - 1e-9) * step;
    std::vector<AxisTick> ticks;
    for (double v = lo; v <= hi + step * 1e-6; v += step) {
        // Repeated addition leaves a tiny remainder where zero is meant, which would be printed as
        // the label.
        const double value = std::abs(v) < step * 1e-6 ? 0.0 : v;
        ticks.push_back({value, true, Format("%g", value)});
    }
    return ticks;
}

std::string HertzText(double hertz) {
    static const Prefix kPrefixes[] = {{1e6, " MHz"}, {1e3, " kHz"}, {1.0, " Hz"}};
    for (const Prefix& p : kPrefixes) {
        if (std::abs(hertz) >= p.scale || p.scale == 1.0) return Format("%.6g", hertz / p.scale) + p.name;
    }
    return Format("%.6g", hertz) + " Hz";
}

std::string SecondsText(double seconds) {
    static const Prefix kPrefixes[] = {{1.0, " s"}, {1e-3, " ms"}, {1e-6, " \u00b5s"}, {1e-9, " ns"}};
    // Zero would match no prefix and end up in picoseconds.
    if (seconds == 0.0 || !std::isfinite(seconds)) return Format("%g", seconds) + " s";
    for (const Prefix& p : kPrefixes) {
        if (std::abs(seconds) >= p.scale) return Format("%.3g", seconds / p.scale) + p.name;
    }
    return Format("%.3g", seconds / 1e-12) + " ps";
}
