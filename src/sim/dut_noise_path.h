#pragma once
// Input 3's noise through the device under test, for input 7: a block of input 3's white
// noise is made before the block is sampled, together with what the device makes of it, so
// that the two inputs are the same noise before and after the device, sample for sample.
//
// The device acts as a two-sided FIR filter whose response is the device's complex gain
// sampled up to half the rate (DutGain), with a Hann taper over +-kHalfTaps. Its response
// matches the formula within a few thousandths of a dB well below half the rate; a pure delay
// is taken out as whole samples first, so any delay up to a second is exact.
// Not thread-safe: one per signal model.
#include <random>
#include <vector>

#include "sim/dut_model.h"

namespace sim {

class DutNoisePath {
public:
    static constexpr int kHalfTaps = 256;

    // Makes the next block: `samples` values of input 3's noise of `rms` volts and the
    // device's output for them; `ownRms`, white noise of input 7's own, is added to that.
    // `read` false: neither input 3 nor 7 is sampled in this block, so only the random
    // numbers are drawn (the other inputs' noise stays the same sample for sample) and the
    // filter's design and work, tens of milliseconds for a block, are left out.
    void Fill(const DutSpec& dut, int samples, double rate, double rms, double ownRms, std::mt19937_64& random,
              bool read = true);

    // Sample k of the block (clamped into it): the noise at input 3, and at input 7.
    double Source(long k) const;
    double Output(long k) const;

private:
    void Design(const DutSpec& dut, double rate);

    DutSpec m_designedFor;
    double m_designedRate = 0.0;
    long m_delay = 0;        // whole samples taken out before the filter
    std::vector<double> m_taps;  // h[-kHalfTaps .. kHalfTaps]
    std::vector<double> m_source;  // the block's noise, preceded by delay + kHalfTaps values
    std::vector<double> m_output;
    long m_lead = 0;  // index of sample 0 of the block in m_source
};

}  // namespace sim
