// The box's command framing: byte sequences only, so every command can be checked
// without a port.
#include "device/protocol.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "device/link_error.h"
#include "device/serial_port.h"

namespace proto {

std::uint32_t FrequencyWord(double hertz) {
    // The operations run in this order in double precision so that every build produces
    // the same word to the last bit.
    const double word = 4294967296.0 * hertz / kReferenceHz;
    // A negative, non-finite or too large frequency would make the conversion undefined;
    // it saturates at the ends of the word's range instead.
    if (!(word >= 0.0)) return 0;
    if (word >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(word);
}

std::uint8_t ChannelCode(int channel1, int channel2) {
    return static_cast<std::uint8_t>(((channel1 - 1) & 3) | (((channel2 - 1) & 3) << 2));
}

int ChannelMode(int channel1, int channel2) { return (channel1 != 0 ? 1 : 0) | (channel2 != 0 ? 2 : 0); }

std::array<std::uint8_t, 4> BigEndian32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

std::array<std::uint8_t, 2> BigEndian16(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

int SampleWord(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((high << 8) | low));
}

namespace {

std::vector<std::uint8_t> Command(std::uint8_t letter) { return {kCommandStart, letter}; }

template <std::size_t N>
void Append(std::vector<std::uint8_t>& bytes, const std::array<std::uint8_t, N>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

}  // namespace

std::vector<std::uint8_t> SetFrequencyCommand(std::uint32_t word, std::uint8_t target) {
    auto bytes = Command(kSetFrequency);
    Append(bytes, BigEndian32(word));
    bytes.push_back(target);
    return bytes;
}

std::vector<std::uint8_t> ConfigureCommand(std::uint8_t channelCode, std::uint8_t mode,
                                           std::uint32_t samples) {
    auto bytes = Command(kConfigure);
    bytes.push_back(0x00);
    bytes.push_back(channelCode);
    bytes.push_back(mode);
    Append(bytes, BigEndian32(samples));
    return bytes;
}

std::vector<std::uint8_t> AddressCommand() {
    auto bytes = Command(kAddress);
    Append(bytes, BigEndian32(0));
    return bytes;
}

std::vector<std::uint8_t> SampleCommand() { return Command(kSample); }

std::vector<std::uint8_t> MemoryReadCommand() { return Command(kMemoryRead); }

std::vector<std::uint8_t> DacCommand(std::uint8_t channel, std::int16_t code) {
    auto bytes = Command(kDac);
    bytes.push_back(channel);
    Append(bytes, BigEndian16(static_cast<std::uint16_t>(code)));
    return bytes;
}

std::vector<std::uint8_t> RelayCommand(std::uint8_t state) {
    auto bytes = Command(kRelays);
    bytes.push_back(state);
    return bytes;
}

namespace {

// Byte `index` of `bytes`, with its echo; a failure says what it was doing.
void SendByteOf(CSerialPort& port, const std::vector<std::uint8_t>& bytes, std::size_t index) {
    const std::uint8_t byte = bytes[index];
    try {
        port.WriteByte(byte);
    } catch (unsigned long code) {
        const std::string what = DescribeByte(bytes, index);
        throw LinkError(code, DescribeFailure(code, what + " could not be written within " + Seconds(port.WriteTimeoutMs()),
                                              "writing " + what));
    }
    int echo = 0;
    try {
        echo = port.ReadByte();
    } catch (unsigned long code) {
        const std::string what = DescribeByte(bytes, index);
        throw LinkError(code, DescribeFailure(code, "no echo for " + what + " within " + Seconds(port.ReadTimeoutMs()),
                                              "waiting for the echo of " + what));
    }
    // An echo that is not the byte sent means host and box are out of step or the line
    // garbles: going on would take answers for the wrong questions and publish nonsense as
    // a measurement, so it ends the dialogue like a byte that never came.
    if (port.IsOpen() && echo != byte) {
        char got[8];
        std::snprintf(got, sizeof got, "0x%02x", echo);
        throw LinkError(kEchoMismatch, std::string("the box echoed ") + got + " for " + DescribeByte(bytes, index));
    }
}

}  // namespace

void Send(CSerialPort& port, std::uint8_t byte) { SendByteOf(port, {byte}, 0); }

void SendAll(CSerialPort& port, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) SendByteOf(port, bytes, i);
}

}  // namespace proto
