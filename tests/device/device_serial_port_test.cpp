// CSerialPort over a real pseudo-terminal, with the simulated box on the other side: opening,
// exclusive use, dropped input, time-outs, hang-ups and every transfer operation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

#include "device/port_names.h"
#include "device/protocol.h"
#include "device/serial_port.h"
#include "sim/pty_pair.h"
#include "sim/simulated_box.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Waits (up to 2 s) until the port has `count` bytes waiting.
bool WaitForWaiting(CSerialPort& port, int count) {
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < end) {
        if (port.BytesAvailable() >= count) return true;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return false;
}

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Options options;
        options.fast = true;
        box = std::make_unique<sim::SimulatedBox>(options);
        ASSERT_TRUE(box->Start());
        path = box->DevicePath();
    }

    std::unique_ptr<sim::SimulatedBox> box;
    std::string path;
};

TEST(SerialPortOpen, NamesThatAreNotTerminalLinesFailAndLeaveThePortClosed) {
    ports::RegisterSimulatedPort(nullptr);
    const char* names[] = {
        "/dev/does-not-exist",
        "COM0",
        "nonsense",
        "",
        "/dev/null",  // a character device, but no terminal
        "/dev/ptmx",  // a terminal device whose open would create a pseudo-terminal
        "/dev/pts",   // a directory
        "SIM",        // no simulated box registered
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        CSerialPort port;
        EXPECT_EQ(port.Open(name, 115200, 8), 1);
        EXPECT_FALSE(port.IsOpen());
        port.Close();  // nothing to close
        EXPECT_EQ(port.ReadByte(), 255);
        EXPECT_NO_THROW(port.WriteByte(0x24));
    }
}

TEST_F(SerialPortTest, ClosedPortDoesNothingAndNeverThrows) {
    CSerialPort port;
    EXPECT_EQ(port.ReadByte(), 255);
    EXPECT_NO_THROW(port.WriteByte(0x24));
    EXPECT_EQ(port.BytesAvailable(), 0);
    EXPECT_EQ(port.DiscardInput(), 0);
    char text[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(port.ReadUntil(text, '\n', 3), -1);
    EXPECT_STREQ(text, "");
    unsigned char block[4];
    EXPECT_EQ(port.ReadBlock(block, 4), 0);
    EXPECT_FALSE(port.SetReadTimeouts(100, 0, 0));
    EXPECT_FALSE(port.SetHandshake(0));
    EXPECT_FALSE(port.WaitReadable(0));

    // Closing after use leaves it just as inert; the box saw only what was sent while open.
    ASSERT_EQ(port.Open(path, 115200, 8), 0);
    port.Close();
    EXPECT_EQ(port.ReadByte(), 255);
    EXPECT_NO_THROW(port.WriteByte(0x24));
    EXPECT_TRUE(box->HostBytes().empty());
}

TEST_F(SerialPortTest, SecondOpenOfAPortInUseIsRefused) {
    CSerialPort first, second;
    ASSERT_EQ(first.Open(path, 115200, 8), 0);
    EXPECT_EQ(second.Open(path, 115200, 8), 1);
    EXPECT_FALSE(second.IsOpen());

    // Another process cannot take the port's lock either (the test runs as root in CI,
    // where the terminal's exclusive mode alone would not stop it).
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 1);

    first.Close();
    EXPECT_EQ(second.Open(path, 115200, 8), 0);
    second.Close();

    // A port that another program holds locked is refused too.
    const int other = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(first.Open(path, 115200, 8), 1);
    close(other);
    EXPECT_EQ(first.Open(path, 115200, 8), 0);
}

TEST_F(SerialPortTest, BytesWaitingBeforeOpenAreDropped) {
    // Another program leaves three unread echoes in the port's input queue.
    const int other = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    termios tio{};
    tcgetattr(other, &tio);
    cfmakeraw(&tio);
    tcsetattr(other, TCSANOW, &tio);
    ASSERT_EQ(write(other, "$V\x01", 3), 3);
    int waiting = 0;
    for (int i = 0; i < 2000 && waiting < 3; ++i) {
        std::this_thread::sleep_for(milliseconds(1));
        ioctl(other, FIONREAD, &waiting);
    }
    ASSERT_EQ(waiting, 3);
    close(other);

    CSerialPort port;
    ASSERT_EQ(port.Open(path, 115200, 8), 0);
    EXPECT_EQ(port.BytesAvailable(), 0);
    // The next exchange is in step: the echo read is the echo of the byte just sent.
    port.WriteByte(0x24);
    EXPECT_EQ(port.ReadByte(), 0x24);
}

TEST(SerialPortReopen, BytesWrittenBeforeACloseReachTheOtherSideAfterTheNextOpen) {
    // The last byte of a session (the ESC after a memory read) must not be lost when the port
    // is opened again before the other side has read it: here nobody reads the master until
    // the second open is done.
    sim::PtyPair pty;
    ASSERT_TRUE(sim::OpenPty(pty));
    {
        CSerialPort port;
        ASSERT_EQ(port.Open(pty.slavePath, 115200, 8), 0);
        port.WriteByte(0x1B);
        port.Close();
        ASSERT_EQ(port.Open(pty.slavePath, 115200, 8), 0);
        port.Close();
    }
    unsigned char got[4] = {};
    pollfd readable{pty.master, POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, 2000), 1);
    EXPECT_EQ(read(pty.master, got, sizeof got), 1);
    EXPECT_EQ(got[0], 0x1B);
    sim::ClosePty(pty);
}

TEST_F(SerialPortTest, WriteByteSendsTheLowEightBits) {
    CSerialPort port;
    ASSERT_EQ(port.Open(path, 115200, 8), 0);
    const int values[] = {0x1234, 0x100, -1, 0x7F};
    const std::vector<std::uint8_t> sent = {0x34, 0x00, 0xFF, 0x7F};
    for (int v : values) port.WriteByte(v);
    for (std::uint8_t b : sent) EXPECT_EQ(port.ReadByte(), b);
    EXPECT_EQ(box->HostBytes(), sent);
}

TEST_F(SerialPortTest, DiscardInputDropsExactlyWhatIsWaiting) {
    CSerialPort port;
    ASSERT_EQ(port.Open(path, 115200, 8), 0);
    port.WriteBlock("$D\x00\x00\x00", 5);  // five echoes on their way
    ASSERT_TRUE(WaitForWaiting(port, 5));
    EXPECT_EQ(port.BytesAvailable(), 5);
    EXPECT_EQ(port.DiscardInput(), 0);
    EXPECT_EQ(port.BytesAvailable(), 0);
    port.WriteByte('x');
    EXPECT_EQ(port.ReadByte(), 'x');
}

TEST_F(SerialPortTest, OneByteReadGivesUpAfterThreeSecondsWithZero) {
    CSerialPort port;
    ASSERT_EQ(port.Open(path, 115200, 8), 0);
    box->SetFault({sim::FaultSpec::Kind::NoEchoAfter, 0});
    port.WriteByte(0x24);
    const auto start = Clock::now();
    try {
        port.ReadByte();
        ADD_FAILURE() << "ReadByte did not throw";
    } catch (unsigned long error) {
        EXPECT_EQ(error, 0ul);  // a time-out carries no system error
    }
    // Total time-out 1,000 ms + 2,000 ms per byte.
    EXPECT_GE(SecondsSince(start), 2.9);
    EXPECT_LT(SecondsSince(start), 6.0);
}

TEST_F(SerialPortTest, HangUpOfTheOtherSideFailsAtOnce) {
    CSerialPort port;
    ASSERT_EQ(port.Open(path, 115200, 8), 0);
    box->SetFault({sim::FaultSpec::Kind::HangupAfter, 1});
    port.WriteByte(0x24);
    EXPECT_EQ(port.ReadByte(), 0x24);
    port.WriteByte(0x56);  // the box hangs up on this one
    const auto start = Clock::now();
    // A caller waiting for input is woken, not left waiting on a dead line.
    EXPECT_TRUE(port.WaitReadable(5000));
    try {
        port.ReadByte();
        ADD_FAILURE() << "ReadByte did not throw";
    } catch (unsigned long error) {
        EXPECT_NE(error, 0ul);
    }
    EXPECT_LT(SecondsSince(start), 1.5);  // well before the 3 s time-out
    EXPECT_THROW(port.WriteByte(0x24), unsigned long);
    port.Close();

    // The box serves on a new line, which opens and answers.
    const std::string fresh = box->DevicePath();
    ASSERT_NE(fresh, path);
    ASSERT_EQ(port.Open(fresh, 115200, 8), 0);
    port.WriteByte(0x24);
    EXPECT_EQ(port.ReadByte(), 0x24);
}

TEST_F(SerialPortTest, BlockAndTextTransfers) {
    CSerialPort port;
    ASSERT_EQ(port.Open(path, 115200, 8), 0);

    port.WriteString("$V\x02");
    char text[8];
    EXPECT_EQ(port.ReadUntil(text, '\x02', 7), 0);
    EXPECT_STREQ(text, "$V\x02");

    const unsigned char dac[] = {0x24, 0x44, 0x01, 0x40, 0x00};
    port.WriteBlock(dac, sizeof dac);
    unsigned char echo[5] = {};
    EXPECT_EQ(port.ReadBlock(echo, sizeof echo), 5);
    EXPECT_EQ(0, std::memcmp(echo, dac, sizeof dac));
    EXPECT_EQ(box->Outputs().relays, 2);
    EXPECT_EQ(box->Outputs().dac[1], 0x4000);

    // ReadUntil stops at the maximum length; the rest stays queued.
    port.WriteString("$V\x03");
    EXPECT_EQ(port.ReadUntil(text, 'x', 2), 0);
    EXPECT_STREQ(text, "$V");
    EXPECT_EQ(port.ReadByte(), 3);
}

TEST_F(SerialPortTest, ShortReadsWithShorterTimeoutsAndExceptionsOff) {
    CSerialPort port;
    ASSERT_EQ(port.Open(path, 115200, 8), 0);
    EXPECT_FALSE(port.SetReadTimeouts(-1, 0, 0));
    ASSERT_TRUE(port.SetReadTimeouts(100, 0, 0));

    port.WriteByte('a');  // one echo where four bytes are asked for
    unsigned char block[4];
    port.DisableExceptions();
    auto start = Clock::now();
    EXPECT_EQ(port.ReadBlock(block, 4), 1);
    EXPECT_EQ(block[0], 'a');
    EXPECT_EQ(port.ReadByte(), 255);  // nothing at all: 255, quietly
    EXPECT_LT(SecondsSince(start), 1.5);
    EXPECT_FALSE(port.WaitReadable(20));

    port.EnableExceptions();
    port.WriteByte('b');
    EXPECT_THROW(port.ReadBlock(block, 2), unsigned long);

    // The time-outs in force are reset by every open.
    port.Close();
    ASSERT_EQ(port.Open(path, 115200, 8), 0);
    EXPECT_FALSE(port.SetHandshake(2));  // no DTR/DSR flow control on this system
    EXPECT_TRUE(port.SetHandshake(0));
}

TEST_F(SerialPortTest, WholeAcquisitionDialogueOverThePort) {
    CSerialPort port;
    ASSERT_EQ(port.Open(path, 115200, 8), 0);
    // The worked example: 20,000 samples/s, input 1, N = 1,024.
    proto::SendAll(port,
                   proto::SetFrequencyCommand(proto::FrequencyWord(640000.0), proto::kTargetSampleClock));
    proto::SendAll(port, proto::ConfigureCommand(0x0C, 1, 1024));
    proto::SendAll(port, proto::AddressCommand());
    proto::SendAll(port, proto::SampleCommand());
    ASSERT_TRUE(port.WaitReadable(2000));
    (void)port.ReadByte();  // end of sampling
    proto::SendAll(port, proto::AddressCommand());
    proto::SendAll(port, proto::MemoryReadCommand());
    int words = 0;
    double sum = 0;
    for (int group = 0; group < 256; ++group) {
        port.WriteByte(proto::kRequest);
        for (int i = 0; i < 4; ++i, ++words) {
            const int high = port.ReadByte();
            sum += proto::SampleWord(high, port.ReadByte());
        }
    }
    port.WriteByte(proto::kEsc);
    EXPECT_EQ(words, 1024);
    // Input 1 carries the sine generator as the box powers up: amplitude code 2824
    // (2824 * 1.16 * 10 V / 32768 = 0.9997 V), DAC4 0 V, word 35791 (35791 * 120 MHz / 2^32 =
    // 999.99 Hz), so (A / 2) (1 + sin(2 pi f i / 20,000)) V, which the first group reads as
    // 68 + V * 3,114.4. Over 51.2 periods the mean is close to, but not exactly, A / 2.
    const double amplitude = 2824 * 1.16 * 10.0 / 32768.0;
    const double hertz = 35791 * 120e6 / 4294967296.0;
    double expected = 0.0;
    for (int i = 0; i < 1024; ++i)
        expected += 68.0 + 3114.4 * amplitude / 2 * (1 + std::sin(2 * std::numbers::pi * hertz * i / 20000.0));
    // The 0.2 mV of noise is 0.6 of a word per sample, and each word is rounded.
    EXPECT_NEAR(sum / words, expected / 1024, 1.0);
    CSerialPort::Delay(10);
    EXPECT_EQ(port.BytesAvailable(), 0);  // ESC is not echoed
}

TEST(SerialPortDelay, WaitsAtLeastTheGivenTime) {
    const auto start = Clock::now();
    CSerialPort::Delay(10);
    EXPECT_GE(Clock::now() - start, milliseconds(10));
}

TEST(EnumeratePorts, ReportsPresentComNumbersInOrder) {
    int numbers[255];
    int count = -1;
    const int found = EnumeratePorts(numbers, &count);
    EXPECT_EQ(found, count);
    for (int i = 0; i < found; ++i) {
        EXPECT_GE(numbers[i], 1);
        EXPECT_LE(numbers[i], 255);
        if (i > 0) {
            EXPECT_GT(numbers[i], numbers[i - 1]);
        }
        struct stat node {};
        EXPECT_EQ(stat(("/dev/ttyS" + std::to_string(numbers[i] - 1)).c_str(), &node), 0);
    }
    for (const auto& device : ListSerialDevices())
        EXPECT_EQ(device.path.rfind("/dev/", 0), 0u) << device.path;
}

}  // namespace
