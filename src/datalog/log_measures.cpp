/*
 * Turns the user's choice of measurements and band into checked values, and computes those
 * measurements for one block of samples. A single table, indexed by the enum, supplies the keys
 * and units and is also what the parser looks names up in. The parsers change their output only on
 * success and otherwise give a reason. The block routine then writes its results in the order of
 * the list it is given.
 */
#include "datalog/log_measures.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "analysis/block_measurements.h"

namespace {

struct Entry {
    const char* key;
    const char* units;
};
// Indexed by the value of LogMeasure, so the order here must follow the enum. An entry left out
// would not fail to compile but leave a null key at the end.
constexpr Entry kEntries[kLogMeasureCount] = {{"mean", "V"},      {"rms", "V"},       {"min", "V"},
                                              {"max", "V"},       {"pp", "V"},        {"frequency", "Hz"},
                                              {"amplitude", "V"}, {"thd", "%"},       {"snr", "dB"},
                                              {"band_rms", "V"}};

// Accepts only a finite number that fills the whole text: from_chars stops at the first character
// it can't use, so "50Hz" is caught by comparing `end`, and "inf" by isfinite.
bool ParseNumber(std::string_view text, double& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

}  // namespace

const char* LogMeasureKey(LogMeasure measure) { return kEntries[static_cast<int>(measure)].key; }
const char* LogMeasureUnits(LogMeasure measure) { return kEntries[static_cast<int>(measure)].units; }

std::vector<LogMeasure> AllLogMeasures() {
    std::vector<LogMeasure> all;
    for (int i = 0; i < kLogMeasureCount; ++i) all.push_back(static_cast<LogMeasure>(i));
    return all;
}

bool ParseLogMeasures(std::string_view text, std::vector<LogMeasure>& measures, std::string& reason) {
    if (text.empty() || text == "all") {
        measures = AllLogMeasures();
        return true;
    }
    // Collected apart from `measures`, so that a bad name leaves the caller's list as it was.
    std::vector<LogMeasure> chosen;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // An empty name, as after the comma of "rms,", is looked up like any other and refused as
        // unknown.
        const std::string_view name = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        int found = -1;
        for (int i = 0; i < kLogMeasureCount; ++i)
            if (name == kEntries[i].key) found = i;
        if (found < 0) {
            reason = "unknown measurement \"" + std::string(name) +
                     "\" (mean, rms, min, max, pp, frequency, amplitude, thd, snr, band_rms)";
            return false;
        }
        const auto m = static_cast<LogMeasure>(found);
        if (std::find(chosen.begin(), chosen.end(), m) != chosen.end()) {
            reason = "\"" + std::string(name) + "\" is named twice";
            return false;
        }
        chosen.push_back(m);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    measures = std::move(chosen);
    return true;
}

bool ParseLogBand(std::string_view text, LogBand& band, std::string& reason) {
    const std::size_t colon = text.find(':');
    double low = 0;
    double high = 0;
    // The split is at the first colon, so "10:20:30" fails because "20:30" is not one number, and
    // "50:" fails on its empty second half.
    if (colon == std::string_view::npos || !ParseNumber(text.substr(0, colon), low) ||
        !ParseNumber(text.substr(colon + 1), high) || low < 0 || high <= low) {
        reason = "the band must be F1:F2 in Hz with 0 <= F1 < F2, not \"" + std::string(text) + "\"";
        return false;
    }
    band = {low, high};
    return true;
}

void MeasureLogBlock(int n, const double* samples, const double* spectrum, double rate, const LogBand& band,
                     const std::vector<LogMeasure>& measures, double* out) {
    const BlockMeasurements m = MeasureBlock(n, samples, rate);
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += samples[i];
    // Bin spacing in Hz. At 1024 samples/s and n = 64 it is 16 Hz, so a band of 20 to 50 Hz starts
    // at bin ceil(1.25) = 2 and takes bins 2 and 3 (32 and 48 Hz); bin 4 at 64 Hz is past the
    // edge.
    const double df = rate / n;
    const double high = band.high > band.low ? band.high : rate / 2;
    double power = 0;
    // Bin 0 carries the constant part, which is no band's power.
    for (int k = std::max(1, static_cast<int>(std::ceil(band.low / df))); k < n / 2 && k * df <= high; ++k)
        power += spectrum[k] * df;
    for (std::size_t i = 0; i < measures.size(); ++i) {
        switch (measures[i]) {
            case LogMeasure::kMean: out[i] = sum / n; break;
            case LogMeasure::kRms: out[i] = m.rms; break;
            case LogMeasure::kMin: out[i] = m.minimum; break;
            case LogMeasure::kMax: out[i] = m.maximum; break;
            case LogMeasure::kPeakToPeak: out[i] = m.peakToPeak; break;
            case LogMeasure::kFrequency: out[i] = m.lineFrequency; break;
            case LogMeasure::kAmplitude: out[i] = m.lineAmplitude; break;
            case LogMeasure::kThd: out[i] = m.thd; break;
            case LogMeasure::kSnr: out[i] = m.snr; break;
            // Density times bin width adds up to V², hence the root; a band that holds no bin
            // gives 0.
            case LogMeasure::kBandRms: out[i] = std::sqrt(power); break;
        }
    }
}
