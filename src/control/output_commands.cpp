#include "control/output_commands.h"

#include "device/protocol.h"
#include "device/serial_port.h"

namespace {
constexpr int kBaudRate = 115200;
constexpr unsigned char kByteSize = 8;
}  // namespace

const char* OutputResultMessage(OutputResult result) {
    switch (result) {
        case OutputResult::Ok:
            return "";
        case OutputResult::OpenFailed:
            return "Can't open communication port";
        case OutputResult::LinkFailed:
            return "Communication with the box failed";
    }
    return "";
}

OutputResult SendToBox(const std::string& portName, const std::vector<std::uint8_t>& bytes) {
    CSerialPort port;
    if (port.Open(portName, kBaudRate, kByteSize) != 0) return OutputResult::OpenFailed;
    try {
        proto::SendAll(port, bytes);
    } catch (unsigned long) {
        // The port reports a failed write or a missing echo by throwing the system's error
        // code; the box may have taken part of the sequence, which cannot be undone.
        port.Close();
        return OutputResult::LinkFailed;
    }
    port.Close();
    return OutputResult::Ok;
}

OutputResult SendAnalogOutputs(const std::string& portName, const AnalogOutputValues& values) {
    return SendToBox(portName, AnalogOutputSequence(values));
}

OutputResult SendRelays(const std::string& portName, bool relayA, bool relayB) {
    return SendToBox(portName, RelaySequence(relayA, relayB));
}
