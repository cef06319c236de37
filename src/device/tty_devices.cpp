// Deciding from the kernel's table of terminal drivers whether a device number is a
// terminal line, before anything opens it: opening an arbitrary character device can have
// effects of its own (a watchdog starts counting, /dev/ptmx allocates a pseudo-terminal).
#include "device/tty_devices.h"

#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

namespace tty_devices {

namespace {

// "64" or "64-95" -> [first, last]
bool ParseMinorRange(const std::string& text, unsigned long& first, unsigned long& last) {
    try {
        const auto dash = text.find('-');
        first = std::stoul(text.substr(0, dash));
        last = dash == std::string::npos ? first : std::stoul(text.substr(dash + 1));
        return first <= last;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool IsLineTerminalIn(const std::string& driversTable, dev_t device) {
    const unsigned long major = ::major(device);
    const unsigned long minor = ::minor(device);
    std::istringstream lines(driversTable);
    std::string line;
    while (std::getline(lines, line)) {
        // name, default node, major, minor range, type; names hold no blanks.
        std::istringstream fields(line);
        std::string name, node, majorText, minors, type;
        if (!(fields >> name >> node >> majorText >> minors >> type)) continue;
        unsigned long driverMajor = 0, first = 0, last = 0;
        try {
            driverMajor = std::stoul(majorText);
        } catch (...) {
            continue;
        }
        if (driverMajor != major || !ParseMinorRange(minors, first, last)) continue;
        if (minor < first || minor > last) continue;
        // "system..." entries are /dev/tty, /dev/console, /dev/ptmx and the console master.
        return type.rfind("system", 0) != 0 && type != "pty:master";
    }
    return false;
}

std::optional<bool> IsLineTerminal(dev_t device) {
    std::ifstream file("/proc/tty/drivers");
    std::ostringstream text;
    if (file) text << file.rdbuf();
    if (!text.str().empty()) return IsLineTerminalIn(text.str(), device);
    // Without the table, at least the fixed numbers of /dev/tty, /dev/console, /dev/ptmx
    // (major 5) and of the pseudo-terminal masters (majors 128..135) are known not to be lines.
    const unsigned long major = ::major(device);
    if (major == 5 || (major >= 128 && major <= 135)) return false;
    return std::nullopt;
}

}  // namespace tty_devices
