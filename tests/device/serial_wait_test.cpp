// Pins down CSerialPort::WaitReadableOr over a real pseudo-terminal: which of the port and another descriptor ended the wait.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "device/serial_port.h"
#include "sim/simulated_box.h"

namespace {

using Wake = CSerialPort::Wake;

class SerialWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Options options;
        options.fast = true;
        box = std::make_unique<sim::SimulatedBox>(options);
        ASSERT_TRUE(box->Start());
        ASSERT_EQ(::pipe(notice), 0);
    }
    void TearDown() override {
        ::close(notice[0]);
        ::close(notice[1]);
    }
    void Raise() { ASSERT_EQ(::write(notice[1], "x", 1), 1); }

    std::unique_ptr<sim::SimulatedBox> box;
    int notice[2] = {-1, -1};
};

TEST_F(SerialWaitTest, EndsOnTheOtherDescriptorOnThePortOrAtTheTimeOut) {
    CSerialPort port;
    ASSERT_EQ(port.Open(box->DevicePath(), 115200, 8), 0);
    EXPECT_EQ(port.WaitReadableOr(notice[0], 20), Wake::TimedOut);

    // Raised from another thread while the wait sleeps: it ends the wait.
    std::thread raiser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Raise();
    });
    EXPECT_EQ(port.WaitReadableOr(notice[0], 20000), Wake::Other);
    raiser.join();

    // Input on the port wins over a raised notice; once it is read, the notice is what is left.
    port.WriteByte('x');  // echoed
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(port.WaitReadableOr(notice[0], 1000), Wake::Port);
    EXPECT_EQ(port.ReadByte(), 'x');
    EXPECT_EQ(port.WaitReadableOr(notice[0], 1000), Wake::Other);

    // -1 is no descriptor: the port alone, as WaitReadable.
    EXPECT_EQ(port.WaitReadableOr(-1, 20), Wake::TimedOut);
    EXPECT_FALSE(port.WaitReadable(20));
}

TEST_F(SerialWaitTest, ClosedPortDoesNotWait) {
    CSerialPort port;
    Raise();
    EXPECT_EQ(port.WaitReadableOr(notice[0], 20000), Wake::TimedOut);
}

}  // namespace
