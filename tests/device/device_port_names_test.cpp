// Port names: COM numbers, device paths, the simulated box's provider, and which device
// numbers count as terminal lines.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include "device/port_names.h"
#include "device/tty_devices.h"

namespace {

TEST(ResolvePortName, ComNumbersAndDevicePaths) {
    struct Case {
        const char* name;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"COM1", "/dev/ttyS0"},           {"COM255", "/dev/ttyS254"},
        {"com3", "/dev/ttyS2"},  // port names were never case-sensitive
        {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"/dev/pts/7", "/dev/pts/7"},
        {"COM0", std::nullopt},           {"COM256", std::nullopt},
        {"COM01", std::nullopt},          {"COM", std::nullopt},
        {"COM1x", std::nullopt},          {"/dev/", std::nullopt},
        {"ttyS0", std::nullopt},          {"", std::nullopt},
        // A path that may link to a line (a udev name, qel-boxsim --link): Open checks the node.
        {"/run/qel/box", "/run/qel/box"}, {"/tmp/", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ports::ResolvePortName(c.name), c.path);
    }
}

TEST(ResolvePortName, SimAsksTheProviderAtEveryResolve) {
    ports::RegisterSimulatedPort(nullptr);
    EXPECT_EQ(ports::ResolvePortName("SIM"), std::nullopt);

    int calls = 0;
    ports::RegisterSimulatedPort([&calls] { return "/dev/pts/" + std::to_string(++calls); });
    EXPECT_EQ(ports::ResolvePortName("SIM"), "/dev/pts/1");
    // A box that hung up serves on a new line: the second resolve sees the new path.
    EXPECT_EQ(ports::ResolvePortName("SIM"), "/dev/pts/2");

    ports::RegisterSimulatedPort([] { return std::string(); });  // the box could not start
    EXPECT_EQ(ports::ResolvePortName("SIM"), std::nullopt);
    ports::RegisterSimulatedPort(nullptr);
}

TEST(TtyDevices, OnlyLinesCountNotTheDevicesWhoseOpenDoesSomething) {
    // A typical /proc/tty/drivers.
    const std::string table =
        "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
        "/dev/console         /dev/console    5       1 system:console\n"
        "/dev/ptmx            /dev/ptmx       5       2 system\n"
        "/dev/vc/0            /dev/vc/0       4       0 system:vtmaster\n"
        "usbserial            /dev/ttyUSB   188 0-511 serial\n"
        "serial               /dev/ttyS       4 64-111 serial\n"
        "pty_slave            /dev/pts      136 0-1048575 pty:slave\n"
        "pty_master           /dev/ptm      128 0-1048575 pty:master\n"
        "unknown              /dev/tty        4 1-63 console\n";
    struct Case {
        unsigned major, minor;
        bool line;
    };
    const Case cases[] = {
        {136, 3, true},    // /dev/pts/3
        {4, 64, true},     // /dev/ttyS0
        {4, 111, true},    // /dev/ttyS47
        {188, 0, true},    // /dev/ttyUSB0
        {4, 1, true},      // /dev/tty1, a virtual console
        {5, 2, false},     // /dev/ptmx would create a pseudo-terminal
        {5, 0, false},     // /dev/tty, the controlling terminal
        {4, 0, false},     // /dev/tty0
        {128, 0, false},   // a pseudo-terminal master
        {4, 112, false},   // beyond the serial driver's minors
        {10, 130, false},  // /dev/watchdog: opening it would arm it
        {1, 3, false},     // /dev/null
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << ":" << c.minor);
        EXPECT_EQ(tty_devices::IsLineTerminalIn(table, makedev(c.major, c.minor)), c.line);
    }
    EXPECT_FALSE(tty_devices::IsLineTerminalIn("garbage line\n\n1 2 x y z\n", makedev(136, 0)));
}

}  // namespace
