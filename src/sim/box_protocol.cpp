// The box's protocol state machine.
#include "sim/box_protocol.h"

#include <algorithm>

#include "device/protocol.h"

namespace sim {

namespace {

// Longest sampling the box models; a clock programmed to (almost) nothing would otherwise
// overflow the time arithmetic. The host can always end it with a stop byte.
constexpr double kLongestSamplingSeconds = 1e7;

}  // namespace

BoxProtocol::BoxProtocol(std::uint64_t seed, bool instantSampling)
    : m_signals(seed), m_instant(instantSampling) {
    // Power-up sample clock: 640 kHz, the clock of 20,000 samples/s.
    m_outputs.clockWord = proto::FrequencyWord(640000.0);
    // The sine generator powers up as the analog-output dialog's defaults would set it
    // (amplitude 1 V, DAC4 0 V, 1,000 Hz), so that the first measurement on input 1 or 5
    // shows a sine rather than noise around 0 V. The amplitude code is the dialog's
    // trunc(1 V / 1.16 / 10 V * 32768) = trunc(2824.8) (DacCode of control/output_codes.h).
    m_outputs.dac[kAmplitudeDac] = kPowerUpAmplitudeCode;
    m_outputs.dac[kDac4] = 0;
    m_outputs.sineWord = proto::FrequencyWord(1000.0);
}

void BoxProtocol::ResetLine() {
    m_state = State::Idle;
    m_argumentsLeft = 0;
    m_arguments.clear();
}

std::optional<BoxProtocol::Clock::time_point> BoxProtocol::SamplingEndsAt() const {
    if (m_state != State::Sampling) return std::nullopt;
    return m_samplingEnd;
}

void BoxProtocol::OnHostByte(std::uint8_t byte, Clock::time_point now, std::vector<std::uint8_t>& out) {
    switch (m_state) {
        case State::Idle:
            out.push_back(byte);
            if (byte == proto::kCommandStart) {
                m_state = State::Command;
                m_letter = 0;
                m_arguments.clear();
            }
            return;
        case State::Command:
            out.push_back(byte);
            if (m_letter == 0) {
                m_letter = byte;
                m_argumentsLeft = proto::ArgumentCount(byte);
                if (m_argumentsLeft < 0) {  // unknown letter: the command is dropped
                    m_state = State::Idle;
                    return;
                }
            } else {
                m_arguments.push_back(byte);
                --m_argumentsLeft;
            }
            if (m_argumentsLeft == 0) {
                m_state = State::Idle;
                Execute(now, out);
            }
            return;
        case State::Sampling:
            // Any byte, normally the host's stop byte 0x00, ends the sampling early; the
            // completion byte is its answer.
            m_state = State::Idle;
            out.push_back(kSamplingDone);
            return;
        case State::MemoryRead:
            if (byte == proto::kRequest) {
                AnswerRequest(out);
            } else if (byte == proto::kEsc) {
                m_state = State::Idle;
            }
            // Anything else is not part of a memory read and gets no answer.
            return;
    }
}

void BoxProtocol::Tick(Clock::time_point now, std::vector<std::uint8_t>& out) {
    if (m_state == State::Sampling && now >= m_samplingEnd) {
        m_state = State::Idle;
        out.push_back(kSamplingDone);
    }
}

std::uint32_t BoxProtocol::ArgumentWord(std::size_t first) const {
    return (std::uint32_t{m_arguments[first]} << 24) | (std::uint32_t{m_arguments[first + 1]} << 16) |
           (std::uint32_t{m_arguments[first + 2]} << 8) | std::uint32_t{m_arguments[first + 3]};
}

void BoxProtocol::Execute(Clock::time_point now, std::vector<std::uint8_t>&) {
    switch (m_letter) {
        case proto::kSetFrequency: {
            const std::uint32_t word = ArgumentWord(0);
            if (m_arguments[4] == proto::kTargetSineGenerator) m_outputs.sineWord = word;
            if (m_arguments[4] == proto::kTargetSampleClock) m_outputs.clockWord = word;
            break;
        }
        case proto::kConfigure:
            m_channelCode = m_arguments[1];
            m_mode = m_arguments[2] & 3;
            if (m_mode == 0) m_mode = 1;
            m_samples = ArgumentWord(3);
            break;
        case proto::kAddress:
            m_address = ArgumentWord(0);
            break;
        case proto::kSample:
            StartSampling(now);
            break;
        case proto::kMemoryRead:
            m_state = State::MemoryRead;
            m_readPosition = m_address % kMemoryWords;
            if (m_memory.empty()) m_memory.assign(kMemoryWords, 0);
            break;
        case proto::kDac:
            if (m_arguments[0] < 4) {
                m_outputs.dac[m_arguments[0]] = static_cast<std::int16_t>(
                    static_cast<std::uint16_t>((m_arguments[1] << 8) | m_arguments[2]));
            }
            break;
        case proto::kRelays:
            m_outputs.relays = m_arguments[0];
            break;
        default:
            break;
    }
}

void BoxProtocol::StartSampling(Clock::time_point now) {
    FillMemory();
    m_state = State::Sampling;
    const double rate = SignalModel::SampleRate(m_outputs.clockWord);
    double seconds = rate > 0.0 ? m_samples / rate : kLongestSamplingSeconds;
    if (m_instant) seconds = 0.0;
    seconds = std::min(seconds, kLongestSamplingSeconds);
    m_samplingEnd = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void BoxProtocol::FillMemory() {
    if (m_memory.empty()) m_memory.assign(kMemoryWords, 0);
    const double rate = SignalModel::SampleRate(m_outputs.clockWord);
    const double period = rate > 0.0 ? 1.0 / rate : 0.0;
    const int firstInput = (m_channelCode & 3) + 1;          // 1..4
    const int secondInput = ((m_channelCode >> 2) & 3) + 5;  // 5..8
    // In dual mode the box stores N pairs: 2N words, first channel first.
    const bool dual = m_mode == 3;
    const std::size_t words = std::min<std::size_t>(std::size_t{m_samples} * (dual ? 2 : 1), kMemoryWords);
    // The device's noise path is made only for a block that samples input 3 or 7.
    const bool firstGroupSampled = dual || m_mode == 1;
    const bool secondGroupSampled = dual || m_mode != 1;
    const bool noiseRead = (firstGroupSampled && firstInput == 3) || (secondGroupSampled && secondInput == 7);
    m_signals.BeginBlock(static_cast<int>(dual ? words / 2 : words), rate, noiseRead);
    std::size_t at = m_address % kMemoryWords;
    for (std::size_t w = 0; w < words; ++w, at = (at + 1) % kMemoryWords) {
        int word;
        if (m_overrange) {
            word = (w % 2 == 0) ? 32767 : -32768;
        } else {
            const double t = static_cast<double>(dual ? w / 2 : w) * period;
            const bool firstGroup = dual ? (w % 2 == 0) : m_mode == 1;
            word = firstGroup ? SignalModel::FirstGroupWord(m_signals.Volts(firstInput, t, rate, m_outputs))
                              : SignalModel::SecondGroupWord(m_signals.Volts(secondInput, t + m_skew, rate, m_outputs));
        }
        m_memory[at] = static_cast<std::int16_t>(word);
    }
}

void BoxProtocol::AnswerRequest(std::vector<std::uint8_t>& out) {
    for (int i = 0; i < proto::kWordsPerRequest; ++i) {
        const auto word = static_cast<std::uint16_t>(m_memory[m_readPosition]);
        m_readPosition = (m_readPosition + 1) % kMemoryWords;
        out.push_back(static_cast<std::uint8_t>(word >> 8));
        out.push_back(static_cast<std::uint8_t>(word));
    }
}

}  // namespace sim
