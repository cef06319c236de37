#pragma once
// The program's wire trace for field reports: every byte that any serial port of this process
// moves, each way, one line per byte with its direction and a time stamp, in the same form as
// the simulated box's trace (`qel-boxsim --trace`):
//
//   > 24 0.000012     the host sent 0x24 to the box, 12 us after the trace began
//   < 24 0.000131     the host received 0x24 from the box
//
// Off until Start; qel-cli switches it on with --trace FILE, the window with the environment
// variable QEL_TRACE=FILE. Thread-safe: the worker and the user-interface thread may both
// record (never at the same time in practice, the port being theirs in turn).
#include <cstddef>
#include <cstdint>
#include <string>

namespace wire_trace {

// Starts writing to `path`, created or truncated and written in place. false, with the
// system's reason in `error`, when it cannot be opened; a trace already running ends first.
bool Start(const std::string& path, std::string& error);
// Flushes and closes the file.
void Stop();
bool Active();

// Records `count` bytes that went to the box (`toBox`) or came from it, now.
void Record(bool toBox, const std::uint8_t* bytes, std::size_t count);

// One line without its newline: "> 24 0.000012" (direction, byte in upper-case hex, seconds
// since the trace began with microseconds).
std::string FormatLine(bool toBox, std::uint8_t byte, double seconds);

}  // namespace wire_trace
