/*
 * Turns output settings in volts, hertz and relay states into the bytes the box receives, and
 * words the refusal of values outside their ranges. AnalogOutputSequence takes its codes from
 * DacCode and TuningWord and joins the commands built by proto. DacCode clamps rather than
 * refuses, so a caller that wants bad input reported has to use InRange or AnalogOutputRefusals
 * first. No state is kept between calls.
 */
#include "control/output_codes.h"

#include <cmath>
#include <cstdio>

#include "device/protocol.h"

bool InRange(const AnalogOutputValues& values) {
    return kDacVoltsRange.Contains(values.dac1) && kDacVoltsRange.Contains(values.dac2) &&
           kAmplitudeVoltsRange.Contains(values.ddsAmplitude) && kDacVoltsRange.Contains(values.dac4) &&
           kFrequencyHertzRange.Contains(values.ddsFrequency);
}

std::int16_t DacCode(DacChannel channel, double volts) {
    // The operations in this order, and only then the integer part, so that the codes are
    // the ones the box has always been sent (1.0 V of amplitude is 2824, not 2825).
    const double scaled = channel == DacChannel::Dac1 || channel == DacChannel::Dac2
                              ? volts / 10.0 * 32768.0
                              : volts / 1.16 / 10.0 * 32768.0;
    // A negative amplitude ends at code 0; the other channels reach down to -32768.
    const double low = channel == DacChannel::Amplitude ? 0.0 : -32768.0;
    // Clamped before the conversion, which would be undefined outside the int range.
    if (std::isnan(scaled)) return 0;
    // trunc cuts toward zero: -1 V on DAC1 scales to -3276.8 and gives -3276.
    const double code = std::trunc(scaled);
    if (code < low) return static_cast<std::int16_t>(low);
    // Full scale ends here: 10 V on DAC1 scales to 32768, one more than a signed 16-bit code
    // holds.
    if (code > 32767.0) return 32767;
    return static_cast<std::int16_t>(code);
}

std::uint32_t TuningWord(double hertz) {
    // The synthesiser runs on the same 120 MHz reference as the sample clock.
    return proto::FrequencyWord(hertz);
}

std::vector<std::uint8_t> AnalogOutputSequence(const AnalogOutputValues& values) {
    std::vector<std::uint8_t> bytes;
    auto append = [&bytes](const std::vector<std::uint8_t>& command) {
        bytes.insert(bytes.end(), command.begin(), command.end());
    };
    auto dac = [](DacChannel channel, double volts) {
        // The enumerator's number goes out as the channel byte, so the values of DacChannel must
        // not be renumbered.
        return proto::DacCommand(static_cast<std::uint8_t>(channel), DacCode(channel, volts));
    };
    append(dac(DacChannel::Dac1, values.dac1));
    append(dac(DacChannel::Dac2, values.dac2));
    append(dac(DacChannel::Dac4, values.dac4));
    append(dac(DacChannel::Amplitude, values.ddsAmplitude));
    append(proto::SetFrequencyCommand(TuningWord(values.ddsFrequency), proto::kTargetSineGenerator));
    return bytes;
}

// One byte carries both relays, so the caller also has to pass the state of the relay it does not
// mean to change.
std::uint8_t RelayStateByte(bool relayA, bool relayB) {
    return static_cast<std::uint8_t>((relayA ? 0x01 : 0x00) | (relayB ? 0x02 : 0x00));
}

std::vector<std::uint8_t> RelaySequence(bool relayA, bool relayB) {
    return proto::RelayCommand(RelayStateByte(relayA, relayB));
}

namespace {

std::string TenDigits(double value) {
    char text[32];
    // Ten digits print the frequency limit as 2000000, where plain %g would give 2e+06.
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

}  // namespace

std::vector<std::string> AnalogOutputRefusals(const AnalogOutputValues& values, const std::string& prefix) {
    struct Check {
        const char* name;
        double value;
        ValueRange range;
        const char* unit;
    };
    // The rows set the order of the messages and repeat the ranges tested by InRange; the two must
    // agree.
    const Check checks[] = {
        {"dac1", values.dac1, kDacVoltsRange, "V"},
        {"dac2", values.dac2, kDacVoltsRange, "V"},
        {"amplitude", values.ddsAmplitude, kAmplitudeVoltsRange, "V"},
        {"dac4", values.dac4, kDacVoltsRange, "V"},
        {"frequency", values.ddsFrequency, kFrequencyHertzRange, "Hz"},
    };
    std::vector<std::string> refusals;
    for (const Check& c : checks) {
        if (c.range.Contains(c.value)) continue;
        refusals.push_back(prefix + c.name + " must be from " + TenDigits(c.range.min) + " to " +
                           TenDigits(c.range.max) + " " + c.unit + ", not " + TenDigits(c.value));
    }
    return refusals;
}
