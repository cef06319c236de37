#pragma once
// The box's side of the command protocol as a state machine over bytes and time, with no
// I/O: the pseudo-terminal host feeds it the host's bytes and sends what it answers.
//
// States: idle (commands accepted), command (letter and argument bytes being collected),
// sampling (after 's', until the completion byte) and memory read (after 'm', until ESC).
// Every command byte is echoed; a stray byte while idle is echoed too, so that each stop
// byte that arrives after sampling has ended still gets its one reply.
// Not thread-safe: the owner serialises all calls.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/signal_model.h"
#include "sim/simulated_box.h"

namespace sim {

class BoxProtocol {
public:
    using Clock = std::chrono::steady_clock;
    enum class State { Idle, Command, Sampling, MemoryRead };

    // The byte the box sends when a block is sampled (or sampling was stopped).
    static constexpr std::uint8_t kSamplingDone = 0x21;
    // Sample memory in words: a block of 1,048,576 sample pairs.
    static constexpr std::size_t kMemoryWords = 2u * 1048576u;
    // DAC channels of the sine generator: its amplitude and its offset (DAC4).
    static constexpr int kAmplitudeDac = 2;
    static constexpr int kDac4 = 3;
    // The amplitude code the box powers up with: 1 V.
    static constexpr std::int16_t kPowerUpAmplitudeCode = 2824;

    // `instantSampling`: a block is sampled the moment 's' arrives (no N / rate wait).
    BoxProtocol(std::uint64_t seed, bool instantSampling);

    // One byte from the host, received at `now`; appends the answer to `out`.
    void OnHostByte(std::uint8_t byte, Clock::time_point now, std::vector<std::uint8_t>& out);
    // Ends a sampling that is complete by `now`, appending the completion byte.
    void Tick(Clock::time_point now, std::vector<std::uint8_t>& out);
    // When the running sampling completes; nullopt when not sampling.
    std::optional<Clock::time_point> SamplingEndsAt() const;

    // The line dropped: a half-received command is forgotten and the box is idle again.
    // The outputs and the memory stay as they are.
    void ResetLine();

    State state() const { return m_state; }
    const SimulatedBox::OutputState& Outputs() const { return m_outputs; }
    // Every sample word is +32767 or -32768, alternately (an input driven far out of range).
    void SetOverrange(bool on) { m_overrange = on; }
    // A device under test between the generator and input 5 (sim/dut_model.h).
    void SetDut(const DutSpec& dut) { m_signals.SetDut(dut); }
    // The second channel samples this many seconds after the first (a box whose converters
    // are not triggered together); 0 by default.
    void SetSkew(double seconds) { m_skew = seconds; }

    // Configuration as last set by 'c' and 'a'.
    std::uint8_t channelCode() const { return m_channelCode; }
    int mode() const { return m_mode; }
    std::uint32_t samplesPerBlock() const { return m_samples; }

private:
    void Execute(Clock::time_point now, std::vector<std::uint8_t>& out);
    void StartSampling(Clock::time_point now);
    void FillMemory();
    void AnswerRequest(std::vector<std::uint8_t>& out);
    std::uint32_t ArgumentWord(std::size_t first) const;

    SignalModel m_signals;
    bool m_instant;
    bool m_overrange = false;
    double m_skew = 0.0;
    State m_state = State::Idle;

    // Command being received.
    std::uint8_t m_letter = 0;
    int m_argumentsLeft = 0;
    std::vector<std::uint8_t> m_arguments;

    SimulatedBox::OutputState m_outputs;
    std::uint8_t m_channelCode = 0x0C;  // input 1, second group off
    int m_mode = 1;
    std::uint32_t m_samples = 1024;
    std::uint32_t m_address = 0;

    Clock::time_point m_samplingEnd{};
    std::vector<std::int16_t> m_memory;  // allocated at the first sampling
    std::size_t m_readPosition = 0;
};

}  // namespace sim
