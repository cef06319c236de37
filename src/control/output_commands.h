#pragma once
// Sending the output commands: open the port by name, send every byte with its echo read,
// close. The outcome comes back as a value, so that the caller (the window or qel-cli) says
// what went wrong; no exception leaves these functions.
//
// Runs on the caller's thread with its own short-lived port. The caller makes sure no
// acquisition runs meanwhile (the commands are disabled during a run).
#include <cstdint>
#include <string>
#include <vector>

#include "control/output_codes.h"

enum class OutputResult {
    Ok,
    OpenFailed,  // the port could not be opened; nothing was sent
    LinkFailed,  // a byte could not be written or its echo did not come; the bytes before it were sent
};

// "Can't open communication port", "Communication with the box failed", or "" for Ok.
const char* OutputResultMessage(OutputResult result);

// Each function below stores, when it fails and `detail` is given, what failed in words for
// the user and a bug report: why the port would not open ("/dev/ttyUSB0: Permission denied
// (EACCES)"), or which byte of which command failed and how ("no echo for byte 0x56 (2 of 3)
// of the 'V' command within 3 s"). `detail` is cleared on success.

// Sends `bytes` over the port `portName` (115,200 baud, 8 data bits).
OutputResult SendToBox(const std::string& portName, const std::vector<std::uint8_t>& bytes,
                       std::string* detail = nullptr);

// The five analog-output commands (AnalogOutputSequence). The values are sent as given;
// callers check them with InRange first.
OutputResult SendAnalogOutputs(const std::string& portName, const AnalogOutputValues& values,
                               std::string* detail = nullptr);

// The relay command with both relays' states.
OutputResult SendRelays(const std::string& portName, bool relayA, bool relayB, std::string* detail = nullptr);
