#pragma once
// What the simulated box's eight inputs carry, in volts, and how its converters turn volts
// into sample words. The words are the inverse of the program's calibration, so that the
// program reads back the volts produced here.
//
// Input 1 and 5: the sine generator, DAC4 + A/2 + (A/2)·sin(2πft); input 2: DAC1; input 6:
// DAC2; inputs 3 and 7: white noise of 1 mV/√Hz; inputs 4 and 8: a 1 kHz square wave of
// ±1 V through relay A (input 4) and relay B (input 8), 0 V while the relay is off. Every
// input adds 0.2 mV rms of noise. With a device under test (SetDut), input 5 carries the
// generator's signal through it instead: its exact steady state, the DC part times the gain
// at 0 Hz and the sine times the complex gain at the generator's frequency; and input 7
// carries input 3's noise through it plus a little noise of its own (0.03 mV/√Hz), so that the
// transfer function from input 3 to input 7 is the device's.
// Not thread-safe: one model per box.
#include <cstdint>
#include <random>

#include "sim/dut_model.h"
#include "sim/dut_noise_path.h"
#include "sim/simulated_box.h"

namespace sim {

class SignalModel {
public:
    explicit SignalModel(std::uint64_t seed) : m_random(seed) {}

    // The device between the generator and input 5; Kind::None (the default) wires input 5
    // to the generator itself.
    void SetDut(const DutSpec& dut) { m_dut = dut; }
    const DutSpec& Dut() const { return m_dut; }

    // Called before a block of `samples` is sampled at `rate`: with a device under test, makes
    // the block's noise of inputs 3 and 7 (input 7's through the device).
    void BeginBlock(int samples, double rate, bool noisePathRead = true);

    // Volts at input 1..8 at time t (s) for a block sampled at `rate` samples/s.
    double Volts(int input, double t, double rate, const SimulatedBox::OutputState& outputs);

    // Inverse calibrations, rounded to the nearest word and saturating at ±32767.
    static int FirstGroupWord(double volts);   // inputs 1..4
    static int SecondGroupWord(double volts);  // inputs 5..8

    // Output values the box's DACs and synthesiser produce for the codes the host set.
    static double DacVolts(std::int16_t code);          // DAC1, DAC2: ±10 V full scale
    static double ScaledDacVolts(std::int16_t code);    // DAC4 and the sine amplitude (×1.16)
    static double SineHertz(std::uint32_t word);        // 120 MHz · word / 2^32
    static double SampleRate(std::uint32_t clockWord);  // the sample clock / 32

private:
    double Gaussian(double rms) { return rms * m_normal(m_random); }

    double GeneratorVolts(double t, const SimulatedBox::OutputState& outputs) const;
    double DutVolts(double t, const SimulatedBox::OutputState& outputs) const;

    DutSpec m_dut;
    DutNoisePath m_noisePath;
    std::mt19937_64 m_random;
    std::normal_distribution<double> m_normal{0.0, 1.0};
};

}  // namespace sim
