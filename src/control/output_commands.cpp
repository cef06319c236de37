/*
 * Sends a byte sequence to the box over a serial port opened for that one call. SendAnalogOutputs
 * and SendRelays build their bytes and hand them to SendToBox, which opens the port, sends, closes
 * it and turns a failed open or a LinkError into an OutputResult with the reason in detail.
 * OutputResultMessage gives the matching text for the user.
 */
#include "control/output_commands.h"

#include "device/link_error.h"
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
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new one is not handled.
    return "";
}

OutputResult SendToBox(const std::string& portName, const std::vector<std::uint8_t>& bytes, std::string* detail) {
    std::string ignored;
    // Lets the rest write a reason without testing for null.
    std::string& why = detail != nullptr ? *detail : ignored;
    // A reason left from an earlier call must not survive a success.
    why.clear();
    CSerialPort port;
    if (port.Open(portName, kBaudRate, kByteSize) != 0) {
        why = port.OpenFailure();
        return OutputResult::OpenFailed;
    }
    try {
        proto::SendAll(port, bytes);
    } catch (const proto::LinkError& failure) {
        // A failed write, a missing echo or a wrong one; the box may have taken part of the
        // sequence, which cannot be undone.
        why = failure.what();
        port.Close();
        return OutputResult::LinkFailed;
    }
    port.Close();
    return OutputResult::Ok;
}

OutputResult SendAnalogOutputs(const std::string& portName, const AnalogOutputValues& values, std::string* detail) {
    return SendToBox(portName, AnalogOutputSequence(values), detail);
}

OutputResult SendRelays(const std::string& portName, bool relayA, bool relayB, std::string* detail) {
    return SendToBox(portName, RelaySequence(relayA, relayB), detail);
}
