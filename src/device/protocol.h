#pragma once
// The box's command framing as pure functions over bytes: no port inside.
//
// A command is '$', a letter and fixed argument bytes; the box echoes every byte of a
// command. Multi-byte values go most significant byte first.
#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

class CSerialPort;

namespace proto {

inline constexpr std::uint8_t kCommandStart = 0x24;  // '$'
inline constexpr std::uint8_t kSetFrequency = 'F';
inline constexpr std::uint8_t kConfigure = 'c';
inline constexpr std::uint8_t kAddress = 'a';
inline constexpr std::uint8_t kSample = 's';
inline constexpr std::uint8_t kMemoryRead = 'm';
inline constexpr std::uint8_t kDac = 'D';
inline constexpr std::uint8_t kRelays = 'V';
inline constexpr std::uint8_t kEsc = 0x1B;       // ends a memory read; not echoed
inline constexpr std::uint8_t kRequest = 0x00;   // data request in a memory read; not echoed
inline constexpr std::uint8_t kStopByte = 0x00;  // written during sampling to stop it
inline constexpr int kBytesPerRequest = 8;       // four 16-bit samples
inline constexpr int kWordsPerRequest = 4;
inline constexpr double kReferenceHz = 120000000.0;
inline constexpr std::uint8_t kTargetSineGenerator = 0;
inline constexpr std::uint8_t kTargetSampleClock = 1;

// Argument bytes that follow '$' and the letter; -1 for a letter the box does not know.
inline constexpr int ArgumentCount(std::uint8_t letter) {
    switch (letter) {
        case kSetFrequency:
            return 5;  // word (4), target
        case kConfigure:
            return 7;  // 0x00, channel code, mode, N (4)
        case kAddress:
            return 4;
        case kSample:
            return 0;
        case kMemoryRead:
            return 0;
        case kDac:
            return 3;  // channel, code (2)
        case kRelays:
            return 1;  // state
        default:
            return -1;
    }
}

// trunc(2^32 * f / 120 MHz) in double precision.
std::uint32_t FrequencyWord(double hertz);
// ((ch1 - 1) & 3) | (((ch2 - 1) & 3) << 2); an off channel (0) contributes 3.
std::uint8_t ChannelCode(int channel1, int channel2);
// 1 = only channel1 on, 2 = only channel2 on, 3 = both on (0 when none).
int ChannelMode(int channel1, int channel2);
std::array<std::uint8_t, 4> BigEndian32(std::uint32_t value);
std::array<std::uint8_t, 2> BigEndian16(std::uint16_t value);
// The 16-bit two's-complement sample from its high and low byte.
int SampleWord(std::uint8_t high, std::uint8_t low);

// Whole commands, every byte of which the box echoes.
std::vector<std::uint8_t> SetFrequencyCommand(std::uint32_t word, std::uint8_t target);
std::vector<std::uint8_t> ConfigureCommand(std::uint8_t channelCode, std::uint8_t mode,
                                           std::uint32_t samples);
std::vector<std::uint8_t> AddressCommand();     // '$' 'a' 0 0 0 0
std::vector<std::uint8_t> SampleCommand();      // '$' 's'
std::vector<std::uint8_t> MemoryReadCommand();  // '$' 'm'
std::vector<std::uint8_t> DacCommand(std::uint8_t channel, std::int16_t code);
std::vector<std::uint8_t> RelayCommand(std::uint8_t state);

// The code of the LinkError thrown when an echo is not the byte that was sent.
inline constexpr unsigned long kEchoMismatch = EPROTO;

// To send a byte: write it, then read its echo. A failure throws LinkError (link_error.h)
// with the port's error code, or kEchoMismatch when the echo differs from the byte, and says
// which byte of which command failed and how: "no echo for byte 0x63 (2 of 9) of the 'c'
// command within 3 s".
void Send(CSerialPort& port, std::uint8_t byte);
void SendAll(CSerialPort& port, const std::vector<std::uint8_t>& bytes);

}  // namespace proto
