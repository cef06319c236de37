// The simulated inputs and converters.
#include "sim/signal_model.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "device/protocol.h"

namespace sim {

namespace {

constexpr double kInputNoiseRms = 0.2e-3;  // every input, volts rms
constexpr double kNoiseDensity = 1e-3;     // inputs 3 and 7, volts per √Hz
constexpr double kOwnNoiseDensity = 3e-5;  // input 7 behind a device under test, volts per √Hz
constexpr double kSquareHertz = 1000.0;    // inputs 4 and 8
constexpr double kSquareVolts = 1.0;
constexpr double kDacFullScale = 10.0;   // volts at code 32768
constexpr double kScaledDacGain = 1.16;  // DAC4 and the amplitude DAC

int Saturated(double word) {
    const double rounded = std::nearbyint(word);
    if (!(rounded > -32767.0)) return -32767;  // also NaN
    if (rounded > 32767.0) return 32767;
    return static_cast<int>(rounded);
}

}  // namespace

double SignalModel::DacVolts(std::int16_t code) { return code * kDacFullScale / 32768.0; }

double SignalModel::ScaledDacVolts(std::int16_t code) {
    return code * kScaledDacGain * kDacFullScale / 32768.0;
}

double SignalModel::SineHertz(std::uint32_t word) { return word * proto::kReferenceHz / 4294967296.0; }

double SignalModel::SampleRate(std::uint32_t clockWord) { return SineHertz(clockWord) / 32.0; }

int SignalModel::FirstGroupWord(double volts) { return Saturated(68.0 + volts * 31144.0 / 10.0); }

int SignalModel::SecondGroupWord(double volts) { return Saturated(-37.0 + volts * 30759.0 / 10.0); }

double SignalModel::GeneratorVolts(double t, const SimulatedBox::OutputState& outputs) const {
    const double amplitude = ScaledDacVolts(outputs.dac[2]);
    const double phase = 2.0 * std::numbers::pi * SineHertz(outputs.sineWord) * t;
    return ScaledDacVolts(outputs.dac[3]) + amplitude / 2.0 + amplitude / 2.0 * std::sin(phase);
}

double SignalModel::DutVolts(double t, const SimulatedBox::OutputState& outputs) const {
    // The steady state long after the generator was set: no transient, so that a measured
    // response can be held against the formula itself.
    const double amplitude = ScaledDacVolts(outputs.dac[2]);
    const double hertz = SineHertz(outputs.sineWord);
    const std::complex<double> dc = DutGain(m_dut, 0.0);
    const std::complex<double> h = DutGain(m_dut, hertz);
    const double phase = 2.0 * std::numbers::pi * hertz * t + std::arg(h);
    return dc.real() * (ScaledDacVolts(outputs.dac[3]) + amplitude / 2.0) +
           std::abs(h) * amplitude / 2.0 * std::sin(phase);
}

void SignalModel::BeginBlock(int samples, double rate, bool noisePathRead) {
    if (m_dut.kind == DutSpec::Kind::None) return;
    const double band = std::sqrt(rate > 0.0 ? rate / 2.0 : 0.0);
    m_noisePath.Fill(m_dut, samples, rate, kNoiseDensity * band, kOwnNoiseDensity * band, m_random, noisePathRead);
}

double SignalModel::Volts(int input, double t, double rate, const SimulatedBox::OutputState& outputs) {
    double volts = 0.0;
    if (m_dut.kind != DutSpec::Kind::None && (input == 3 || input == 7)) {
        // The block's noise made by BeginBlock, sample by sample.
        const long k = std::lround(t * rate);
        volts = input == 3 ? m_noisePath.Source(k) : m_noisePath.Output(k);
        return volts + Gaussian(kInputNoiseRms);
    }
    switch (input) {
        case 1:
            volts = GeneratorVolts(t, outputs);
            break;
        case 5:
            volts = m_dut.kind == DutSpec::Kind::None ? GeneratorVolts(t, outputs) : DutVolts(t, outputs);
            break;
        case 2:
            volts = DacVolts(outputs.dac[0]);
            break;
        case 6:
            volts = DacVolts(outputs.dac[1]);
            break;
        case 3:
        case 7:
            // White noise of a flat density up to the Nyquist frequency.
            volts = Gaussian(kNoiseDensity * std::sqrt(rate > 0.0 ? rate / 2.0 : 0.0));
            break;
        case 4:
        case 8: {
            const bool relayOn = (outputs.relays & (input == 4 ? 0x01 : 0x02)) != 0;
            const double cycle = t * kSquareHertz - std::floor(t * kSquareHertz);
            volts = relayOn ? (cycle < 0.5 ? kSquareVolts : -kSquareVolts) : 0.0;
            break;
        }
        default:
            break;
    }
    return volts + Gaussian(kInputNoiseRms);
}

}  // namespace sim
