// The program's "SIM" port: one box started on first use, living on, found again after a
// simulated hang-up.
#include <gtest/gtest.h>

#include "device/port_names.h"
#include "device/serial_port.h"
#include "sim/simulated_box.h"

namespace {

TEST(InstalledBox, SimStartsOneBoxOnFirstUseAndKeepsIt) {
    EXPECT_EQ(sim::InstalledBox(), nullptr);
    sim::InstallSimulatedPort(true);
    EXPECT_EQ(sim::InstalledBox(), nullptr);  // not before first use

    CSerialPort port;
    ASSERT_EQ(port.Open("SIM", 115200, 8), 0);
    sim::SimulatedBox* box = sim::InstalledBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ports::ResolvePortName("SIM"), box->DevicePath());
    port.WriteByte('$');
    port.WriteByte('V');
    port.WriteByte(1);
    EXPECT_EQ(port.ReadByte(), '$');
    EXPECT_EQ(port.ReadByte(), 'V');
    EXPECT_EQ(port.ReadByte(), 1);
    port.Close();

    // The next command talks to the same box, whose relays are still set.
    ASSERT_EQ(port.Open("SIM", 115200, 8), 0);
    EXPECT_EQ(sim::InstalledBox(), box);
    EXPECT_EQ(box->Outputs().relays, 1);

    // After a hang-up "SIM" leads to the box's new line.
    const std::string before = box->DevicePath();
    box->SetFault({sim::FaultSpec::Kind::HangupAfter, 0});
    port.WriteByte('x');
    EXPECT_THROW(port.ReadByte(), unsigned long);
    port.Close();
    ASSERT_EQ(port.Open("SIM", 115200, 8), 0);
    EXPECT_NE(box->DevicePath(), before);
    port.WriteByte('y');
    EXPECT_EQ(port.ReadByte(), 'y');
}

}  // namespace
