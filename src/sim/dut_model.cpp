// The simulated device under test: parsing its description and its complex gain.
#include "sim/dut_model.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <vector>

namespace sim {

namespace {

// Cuts at every colon and keeps empty pieces, so the result has at least one element and ParseDut
// may read f[0] even for empty text. "lowpass:" gives "lowpass" and "", and Number then refuses
// the empty one.
std::vector<std::string> Fields(const std::string& text) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const auto colon = text.find(':', start);
        fields.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) return fields;
        start = colon + 1;
    }
}

// A whole field as a finite number ("1e3", "2.5e-6"); strtod in the C locale's syntax.
bool Number(const std::string& field, double& value) {
    if (field.empty()) return false;
    const char* first = field.c_str();
    char* end = nullptr;
    const double v = std::strtod(first, &end);
    // strtod stops at the first character it cannot use, so "10k" ends early and is refused. It
    // also accepts "inf" and "nan" and returns infinity on overflow, which isfinite catches.
    if (end != first + field.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

}  // namespace

bool ParseDut(const std::string& text, DutSpec& out, std::string& error) {
    const std::vector<std::string> f = Fields(text);
    struct Shape {
        const char* name;
        DutSpec::Kind kind;
        int numbers;
    };
    static constexpr Shape kShapes[] = {
        {"none", DutSpec::Kind::None, 0},         {"lowpass", DutSpec::Kind::Lowpass, 1},
        {"highpass", DutSpec::Kind::Highpass, 1}, {"lowpass2", DutSpec::Kind::Lowpass2, 2},
        {"bandpass", DutSpec::Kind::Bandpass, 2}, {"delay", DutSpec::Kind::Delay, 1},
    };
    for (const Shape& s : kShapes) {
        if (f[0] != s.name) continue;
        // The name counts as a field: "lowpass2:1000:0.7" has three fields for two numbers, while
        // "none:" has two for zero and is refused.
        if (static_cast<int>(f.size()) != s.numbers + 1) {
            error = "'" + text + "': " + s.name + " takes " + std::to_string(s.numbers) + " number" +
                    (s.numbers == 1 ? "" : "s") + " after ':'";
            return false;
        }
        // Holds the largest count in kShapes; a shape with three numbers would need a longer
        // array.
        double values[2] = {0.0, 0.0};
        for (int i = 0; i < s.numbers; ++i) {
            if (!Number(f[i + 1], values[i])) {
                error = "'" + text + "': '" + f[i + 1] + "' is not a number";
                return false;
            }
        }
        // Filled locally and copied to `out` only after the last check, so fields the shape does
        // not use keep their defaults.
        DutSpec spec;
        spec.kind = s.kind;
        if (s.kind == DutSpec::Kind::Delay) {
            if (!(values[0] >= 0.0 && values[0] <= 1.0)) {
                error = "'" + text + "': the delay must lie between 0 and 1 s";
                return false;
            }
            spec.seconds = values[0];
        } else if (s.numbers > 0) {
            // DutGain divides by the frequency, and by Q for the second-order shapes, so zero must
            // not get through for either.
            if (!(values[0] > 0.0)) {
                error = "'" + text + "': the frequency must be above 0 Hz";
                return false;
            }
            spec.hertz = values[0];
            if (s.numbers == 2) {
                if (!(values[1] > 0.0)) {
                    error = "'" + text + "': Q must be above 0";
                    return false;
                }
                spec.q = values[1];
            }
        }
        out = spec;
        return true;
    }
    error = "'" + text + "': expected lowpass:FC, highpass:FC, lowpass2:F0:Q, bandpass:F0:Q or delay:SECONDS";
    return false;
}

std::string FormatDut(const DutSpec& spec) {
    std::ostringstream text;
    // Seventeen significant digits identify a double exactly; the default six would turn 1234.5678
    // into 1234.57 and break the round trip.
    text.precision(17);
    switch (spec.kind) {
        case DutSpec::Kind::None:
            return "none";
        case DutSpec::Kind::Lowpass:
            text << "lowpass:" << spec.hertz;
            break;
        case DutSpec::Kind::Highpass:
            text << "highpass:" << spec.hertz;
            break;
        case DutSpec::Kind::Lowpass2:
            text << "lowpass2:" << spec.hertz << ':' << spec.q;
            break;
        case DutSpec::Kind::Bandpass:
            text << "bandpass:" << spec.hertz << ':' << spec.q;
            break;
        case DutSpec::Kind::Delay:
            text << "delay:" << spec.seconds;
            break;
    }
    return text.str();
}

// Expects a spec within ParseDut's limits: a filter kind with the default `hertz` of 0 would
// divide by zero.
std::complex<double> DutGain(const DutSpec& spec, double hertz) {
    using C = std::complex<double>;
    switch (spec.kind) {
        case DutSpec::Kind::None:
            return 1.0;
        case DutSpec::Kind::Lowpass:
            // At the corner frequency this is 1 / (1 + j) = 0.5 - 0.5j: magnitude 0.707, phase -45
            // degrees.
            return 1.0 / C(1.0, hertz / spec.hertz);
        case DutSpec::Kind::Highpass: {
            const C jx(0.0, hertz / spec.hertz);
            return jx / (1.0 + jx);
        }
        case DutSpec::Kind::Lowpass2:
        case DutSpec::Kind::Bandpass: {
            const double x = hertz / spec.hertz;
            // Both second-order shapes share this denominator. At x = 1 its real part vanishes and
            // j/Q remains, so with Q = 2 the low-pass gives -2j and the band-pass exactly 1.
            const C denominator(1.0 - x * x, x / spec.q);
            const C numerator = spec.kind == DutSpec::Kind::Lowpass2 ? C(1.0) : C(0.0, x / spec.q);
            return numerator / denominator;
        }
        case DutSpec::Kind::Delay:
            // The magnitude stays 1 and only the phase turns: 1000 Hz through 0.00025 s lags by a
            // quarter turn, -pi/2.
            return std::polar(1.0, -2.0 * std::numbers::pi * hertz * spec.seconds);
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return 1.0;
}

bool ValidSkew(double seconds) { return std::isfinite(seconds) && std::abs(seconds) <= kMaxSkewSeconds; }

bool ParseSkew(const std::string& text, double& seconds) {
    double value = 0.0;
    // The range is tested only once the text has parsed; "-1" and "1" pass, "1.5" does not.
    if (!Number(text, value) || !ValidSkew(value)) return false;
    seconds = value;
    return true;
}

}  // namespace sim
