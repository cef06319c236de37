#pragma once
// A pseudo-terminal for the simulated box: the box holds the master side, the program opens
// the slave device path like any serial port.
#include <string>

namespace sim {

struct PtyPair {
    int master = -1;
    // The box keeps one descriptor of the slave open itself, so that the master never sees
    // a hang-up when the program closes its port between commands (reads would fail with
    // EIO until the next open).
    int slaveKeeper = -1;
    std::string slavePath;
};

// Opens a new pair in raw mode (no echo, no line editing, 8-bit clean). false on failure,
// with nothing left open.
bool OpenPty(PtyPair& pair);
void ClosePty(PtyPair& pair);

}  // namespace sim
