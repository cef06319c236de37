#pragma once
// The units of the record's series, in one place: export headers, axis titles and the
// measurement file's `units` attributes all name them from here.
namespace record_units {
inline constexpr const char* kSeconds = "s";                // timeAxis
inline constexpr const char* kHertz = "Hz";                 // frequencyAxis
inline constexpr const char* kVolts = "V";                  // timeSeries1/2
inline constexpr const char* kSpectralDensity = "V²/Hz";   // spectrum1/2 (UTF-8)
}  // namespace record_units
