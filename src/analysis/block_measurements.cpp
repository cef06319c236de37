// Level and spectral-line measurements of one block.
#include "analysis/block_measurements.h"
#include "analysis/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "analysis/power_spectrum.h"
#include "analysis/sine_fit.h"
#include "analysis/statistics.h"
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
// A line must stand above the noise: its peak bin at least this many times the mean noise
// power of a bin. Without a line, each bin's power is exponentially distributed about that
// mean, so among the 2^19 bins of the longest block one reaches 30 times it with a chance of
// 2^19 e^-30, about 5e-8: noise alone does not make a line.
constexpr double kLineAboveNoise = 30.0;
// The mean noise power of a bin, from the median of all bins (which a few lines and their
// harmonics hardly move): the median of an exponential distribution is its mean times ln 2.
constexpr double kMedianToMean = 1.0 / 0.6931471805599453;
// Below this share of the block's largest magnitude a line is rounding left over when the mean
// was taken off, not a signal: a 16-bit converter resolves 1.5e-5 of its range, and a mean
// summed naively over 2^20 samples can be off by 1e-10 of the level.
constexpr double kRoundingShare = 1e-10;
// The fit refines the window's estimate; a result further from it than this is not the same
// line (another one pulled the fit away), and the estimate stands.
constexpr double kFitMaxShiftBins = 0.5;
constexpr double kFitMaxRatio = 1.1;  // 0.83 dB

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

// The measurement window of one size with S2 = sum w_i^2: three cosines a sample, half the
// time of a whole measurement, so the tables of the last few sizes are kept. Any thread may ask:
// the list is guarded by a mutex held only to look up or insert; a table is computed outside it
// and never changed once handed out.
struct MeasurementWindow {
    std::vector<double> w;
    double s2 = 0.0;
};
constexpr std::size_t kKeptWindows = 2;

std::shared_ptr<const MeasurementWindow> MeasurementWindowOf(int n) {
    static std::mutex mutex;
    static std::vector<std::shared_ptr<const MeasurementWindow>> kept;  // most recent first
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& table : kept)
            if (static_cast<int>(table->w.size()) == n) return table;
    }
    auto table = std::make_shared<MeasurementWindow>();
    table->w.resize(static_cast<std::size_t>(n));
    FillWindow(kMeasurementWindow, n, table->w.data());
    for (int i = 0; i < n; ++i) table->s2 += table->w[i] * table->w[i];
    std::lock_guard<std::mutex> lock(mutex);
    kept.insert(kept.begin(), table);
    if (kept.size() > kKeptWindows) kept.pop_back();
    return table;
}

// The noise level of a bin's power: its mean estimated from the median over bins 1 .. half-1.
double NoisePerBin(const std::vector<double>& power) {
    std::vector<double> sorted(power.begin() + 1, power.end());
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    return *middle * kMedianToMean;
}

void MeasureLine(int n, const double* x, double rate, double mean, double resolution, double magnitude,
                 BlockMeasurements& m) {
    m.lineFrequency = m.lineAmplitude = m.thd = m.snr = kNaN;
    if (n < kMinSpectralSamples || !IsPowerOfTwo(n) || !(rate > 0.0)) return;

    const std::shared_ptr<const MeasurementWindow> window = MeasurementWindowOf(n);
    const std::vector<double>& w = window->w;
    const double s2 = window->s2;
    std::vector<double> data(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) data[i] = (x[i] - mean) * w[i];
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
    // No line: nothing stands above the noise, or what stands is below one step of the
    // converter that took the samples, or below the rounding of the samples themselves.
    const double peakAmplitude = std::sqrt(2.0 * linePower);
    if (!(power[peak] > kLineAboveNoise * NoisePerBin(power)) || peakAmplitude < resolution ||
        peakAmplitude < kRoundingShare * magnitude)
        return;
    m.lineFrequency = moment / linePower * df;
    m.lineAmplitude = std::sqrt(linePower);

    // The window's estimate is exact to a few millionths of a bin mid-band, but near DC and
    // Nyquist the line's mirror image (at minus its frequency, or at the sampling rate less
    // it) leans on its lobe. A sine fitted to the windowed block from that estimate models
    // the real sine whole, image and all.
    for (int i = 0; i < n; ++i) data[i] = x[i] - mean;
    const SineFit fit = FitSine(n, data.data(), w.data(), m.lineFrequency / df);
    const double estimate = m.lineFrequency / df;
    const double ratio = fit.amplitude / std::sqrt(2.0) / m.lineAmplitude;
    if (fit.converged && std::fabs(fit.bins - estimate) < kFitMaxShiftBins && ratio < kFitMaxRatio &&
        ratio > 1.0 / kFitMaxRatio) {
        m.lineFrequency = fit.bins * df;
        m.lineAmplitude = fit.amplitude / std::sqrt(2.0);
    }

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

BlockMeasurements MeasureBlock(int n, const double* x, double rate, double resolution) {
    BlockMeasurements m;
    if (n < 1) {
        m.rms = m.minimum = m.maximum = m.peakToPeak = kNaN;
        m.lineFrequency = m.lineAmplitude = m.thd = m.snr = kNaN;
        return m;
    }
    double squares = 0.0;
    double lowest = x[0];
    double highest = x[0];
    for (int i = 0; i < n; ++i) {
        squares += x[i] * x[i];
        lowest = std::min(lowest, x[i]);
        highest = std::max(highest, x[i]);
    }
    m.rms = std::sqrt(squares / n);
    m.minimum = lowest;
    m.maximum = highest;
    m.peakToPeak = highest - lowest;
    // The mean taken off before the transform is that of the variance (statistics.h): a steady
    // block has exactly its value as its mean, and leaves nothing behind to be taken for a line.
    SampleSpread spread;
    for (int start = 0; start < n; start += kSpreadStretch)
        spread = JoinSpread(spread, SpreadOf(std::min(kSpreadStretch, n - start), x + start));
    MeasureLine(n, x, rate, spread.mean, resolution, std::max(std::fabs(lowest), std::fabs(highest)), m);
    return m;
}

SeriesStatistics MeasureSeries(int n, int acquired, const double* x, double rate, double resolution) {
    SeriesStatistics statistics;
    statistics.mean = SampleMean(n, x);
    statistics.sd = SampleStdDev(acquired, x);
    statistics.block = MeasureBlock(n, x, rate, resolution);
    return statistics;
}

const std::array<MeasurementField, 8>& MeasurementFields() {
    static const std::array<MeasurementField, 8> fields = {{
        {"rms", {"RMS voltage", "V", "RMS [V]"}, &BlockMeasurements::rms},
        {"min", {"minimum voltage", "V", "minimum [V]"}, &BlockMeasurements::minimum},
        {"max", {"maximum voltage", "V", "maximum [V]"}, &BlockMeasurements::maximum},
        {"peak_to_peak", {"peak-to-peak voltage", "V", "peak-to-peak [V]"}, &BlockMeasurements::peakToPeak},
        {"line_frequency",
         {"frequency of the strongest line", "Hz", "frequency [Hz]"},
         &BlockMeasurements::lineFrequency},
        {"line_amplitude",
         {"RMS voltage of the strongest line", "V", "line [V]"},
         &BlockMeasurements::lineAmplitude},
        {"thd", {"total harmonic distortion, harmonics 2 to 5", "%", "THD [%]"}, &BlockMeasurements::thd},
        {"snr", {"signal-to-noise ratio", "dB", "SNR [dB]"}, &BlockMeasurements::snr},
    }};
    return fields;
}
