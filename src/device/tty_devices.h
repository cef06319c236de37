#pragma once
// Which character devices are terminal lines that a port may be opened on.
#include <sys/types.h>

#include <optional>
#include <string>

namespace tty_devices {

// true when the device number belongs to a terminal line (serial port, USB serial adapter,
// pseudo-terminal slave, virtual console); false for anything else, including the terminal
// devices whose open has an effect of its own (/dev/ptmx creates a pseudo-terminal, /dev/tty
// is the caller's controlling terminal). nullopt when the system does not say; the caller then
// has only isatty() after opening to go by.
std::optional<bool> IsLineTerminal(dev_t device);

// Same, from the text of /proc/tty/drivers (split out so that the parsing can be tested).
bool IsLineTerminalIn(const std::string& driversTable, dev_t device);

}  // namespace tty_devices
