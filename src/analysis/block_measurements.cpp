// Level and spectral-line measurements of one block.
#include "analysis/block_measurements.h"
#include "analysis/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/power_spectrum.h"
#include "analysis/window.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kMinSpectralSamples = 64;
// The window the measurements analyse with, whatever window the acquisition's spectra use: the
// 4-term Blackman-Harris window, whose side lobes (-92 dB) keep harmonics far below a strong
// line readable. Its main lobe reaches 4 bins from a tone's centre.
constexpr WindowKind kMeasurementWindow = WindowKind::kBlackmanHarris;
constexpr int kLobeHalfWidth = 4;
// Bins either side of a peak that count as the line: the main lobe reaches 4 bins from the
// line's true frequency, which lies up to half a bin from the peak bin. Beyond the lobe the
// window's side lobes are 92 dB down, so the extra bin costs nothing.
constexpr int kLineBins = kLobeHalfWidth + 1;
constexpr int kHighestHarmonic = 5;

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

struct Band {
    int first = 0;  // inclusive
    int last = -1;  // inclusive
};

// The bins of the line whose peak is bin k, cut to the bins that exist (1 .. half - 1).
Band LineBand(int k, int half) { return {std::max(k - kLineBins, 1), std::min(k + kLineBins, half - 1)}; }

double BandSum(const std::vector<double>& power, Band band) {
    double sum = 0.0;
    for (int k = band.first; k <= band.last; ++k) sum += power[k];
    return sum;
}

void MeasureLine(int n, const double* x, double rate, double mean, BlockMeasurements& m) {
    m.lineFrequency = m.lineAmplitude = m.thd = m.snr = kNaN;
    if (n < kMinSpectralSamples || !IsPowerOfTwo(n) || !(rate > 0.0)) return;

    std::vector<double> w(static_cast<std::size_t>(n));
    FillWindow(kMeasurementWindow, n, w.data());
    double s2 = 0.0;
    std::vector<double> data(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        data[i] = (x[i] - mean) * w[i];
        s2 += w[i] * w[i];
    }
    // With df <= 0 bin k holds 4|X_k|²/n²; a bin's share of the mean square is 2|X_k|²/(n S2),
    // so that the bins of the whole band add up to the block's mean square (Parseval) for any
    // window.
    PowerSpectrum(n, data.data(), 0.0);
    const int half = n / 2;
    const double toMeanSquare = n / (2.0 * s2);
    std::vector<double> power(static_cast<std::size_t>(half));
    for (int k = 0; k < half; ++k) power[k] = data[2 * k + 1] * toMeanSquare;

    const int peak = static_cast<int>(std::max_element(power.begin() + 1, power.end()) - power.begin());
    const double df = rate / n;
    const Band line = LineBand(peak, half);
    const double linePower = BandSum(power, line);
    if (!(linePower > 0.0)) return;
    double moment = 0.0;
    for (int k = line.first; k <= line.last; ++k) moment += k * power[k];
    m.lineFrequency = moment / linePower * df;
    m.lineAmplitude = std::sqrt(linePower);

    // Harmonics whose band lies wholly below the Nyquist bin; their bins leave the noise.
    // A line closer to DC than two bands cannot be told from its harmonics: their main
    // lobes would share bins, so its distortion is not measured.
    std::vector<bool> excluded(static_cast<std::size_t>(half), false);
    for (int k = 0; k <= std::min(kLineBins, half - 1); ++k) excluded[k] = true;  // DC's lobe
    for (int k = line.first; k <= line.last; ++k) excluded[k] = true;
    double harmonicPower = 0.0;
    bool anyHarmonic = false;
    const bool resolved = m.lineFrequency / df >= 2 * kLineBins + 1;
    for (int h = 2; resolved && h <= kHighestHarmonic; ++h) {
        const double bin = h * m.lineFrequency / df;
        const int k = static_cast<int>(std::lround(bin));
        if (k + kLineBins > half - 1) break;
        const Band band = LineBand(k, half);
        harmonicPower += BandSum(power, band);
        for (int j = band.first; j <= band.last; ++j) excluded[j] = true;
        anyHarmonic = true;
    }
    m.thd = anyHarmonic ? 100.0 * std::sqrt(harmonicPower / linePower) : kNaN;

    double noise = 0.0;
    int noiseBins = 0;
    for (int k = 1; k < half; ++k) {
        if (excluded[k]) continue;
        noise += power[k];
        ++noiseBins;
    }
    if (noiseBins > 0) m.snr = 10.0 * std::log10(linePower / (noise / noiseBins * half));
}

}  // namespace

BlockMeasurements MeasureBlock(int n, const double* x, double rate) {
    BlockMeasurements m;
    if (n < 1) {
        m.rms = m.minimum = m.maximum = m.peakToPeak = kNaN;
        m.lineFrequency = m.lineAmplitude = m.thd = m.snr = kNaN;
        return m;
    }
    double sum = 0.0;
    double squares = 0.0;
    double lowest = x[0];
    double highest = x[0];
    for (int i = 0; i < n; ++i) {
        sum += x[i];
        squares += x[i] * x[i];
        lowest = std::min(lowest, x[i]);
        highest = std::max(highest, x[i]);
    }
    m.rms = std::sqrt(squares / n);
    m.minimum = lowest;
    m.maximum = highest;
    m.peakToPeak = highest - lowest;
    MeasureLine(n, x, rate, sum / n, m);
    return m;
}

SeriesStatistics MeasureSeries(int n, int acquired, const double* x, double rate) {
    SeriesStatistics statistics;
    statistics.mean = SampleMean(n, x);
    statistics.sd = SampleStdDev(acquired, x);
    statistics.block = MeasureBlock(n, x, rate);
    return statistics;
}

const std::array<MeasurementField, 8>& MeasurementFields() {
    static const std::array<MeasurementField, 8> fields = {{
        {"rms", {"RMS voltage", "V", "RMS [V]"}, &BlockMeasurements::rms},
        {"min", {"minimum voltage", "V", "minimum [V]"}, &BlockMeasurements::minimum},
        {"max", {"maximum voltage", "V", "maximum [V]"}, &BlockMeasurements::maximum},
        {"peak_to_peak", {"peak-to-peak voltage", "V", "peak-to-peak [V]"}, &BlockMeasurements::peakToPeak},
        {"line_frequency", {"frequency of the strongest line", "Hz", "frequency [Hz]"},
         &BlockMeasurements::lineFrequency},
        {"line_amplitude", {"RMS voltage of the strongest line", "V", "line [V]"},
         &BlockMeasurements::lineAmplitude},
        {"thd", {"total harmonic distortion, harmonics 2 to 5", "%", "THD [%]"}, &BlockMeasurements::thd},
        {"snr", {"signal-to-noise ratio", "dB", "SNR [dB]"}, &BlockMeasurements::snr},
    }};
    return fields;
}
