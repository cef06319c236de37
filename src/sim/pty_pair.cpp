// Pseudo-terminal pairs for the simulated box.
#include "sim/pty_pair.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

bool OpenPty(PtyPair& pair) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0 ||
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) != 0) {
        close(master);
        return false;
    }
    // The terminal settings of a pair belong to the slave; set through the master they hold
    // before the program opens the slave, so no byte is echoed or translated meanwhile.
    termios tio{};
    if (tcgetattr(master, &tio) == 0) {
        cfmakeraw(&tio);
        (void)tcsetattr(master, TCSANOW, &tio);
    }
    const int keeper = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (keeper < 0) {
        close(master);
        return false;
    }
    pair.master = master;
    pair.slaveKeeper = keeper;
    pair.slavePath = name;
    return true;
}

void ClosePty(PtyPair& pair) {
    if (pair.slaveKeeper >= 0) close(pair.slaveKeeper);
    if (pair.master >= 0) close(pair.master);
    pair = PtyPair{};
}

}  // namespace sim
