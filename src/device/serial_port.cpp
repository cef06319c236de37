// CSerialPort over POSIX termios. The port is opened non-blocking and every transfer waits
// with poll() so that the read and write time-outs hold on every kind of terminal device
// (serial UART, USB adapter, pseudo-terminal) alike.
#include "device/serial_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "device/link_error.h"
#include "device/port_claims.h"
#include "device/port_names.h"
#include "device/tty_devices.h"
#include "device/wire_trace.h"

namespace {

using Clock = std::chrono::steady_clock;

// Time-outs in effect after every Open, in milliseconds.
constexpr int kReadIntervalMs = 2000;
constexpr int kReadTotalMultiplierMs = 2000;
constexpr int kReadTotalConstantMs = 1000;
constexpr int kWriteTotalMultiplierMs = 2000;
constexpr int kWriteTotalConstantMs = 2000;
// What Open drops of the bytes that arrived while the port settled.
constexpr std::size_t kScratchBytes = 1024;

speed_t SpeedFor(int baudRate) {
    switch (baudRate) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            return B0;
    }
}

tcflag_t SizeFor(unsigned char byteSize) {
    switch (byteSize) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

// Raw 8-bit line: no parity, two stop bits, no handshake of any kind, receiver on, modem
// lines ignored. A read asks for at least one byte, so that a non-blocking read that
// returns 0 means a hang-up and never "nothing yet".
void ConfigureLine(int fd, int baudRate, unsigned char byteSize) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return;
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CRTSCTS);
    tio.c_cflag |= SizeFor(byteSize) | CSTOPB | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (speed_t speed = SpeedFor(baudRate); speed != B0) {
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
    }
    // As with the line settings of the original driver call, a refusal is not detected:
    // the port stays open with what the driver accepted.
    (void)tcsetattr(fd, TCSANOW, &tio);

    // DTR and RTS held off. A pseudo-terminal has no modem lines and refuses; that is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)ioctl(fd, TIOCMBIC, &lines);

    // Every request of the memory read waits for its 8-byte answer, so a USB adapter's
    // default latency timer (16 ms) would stretch a large block many times over.
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        (void)ioctl(fd, TIOCSSERIAL, &serial);
    }
}

// Milliseconds until `deadline`, rounded up, at least 0.
int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() { Close(); }

int CSerialPort::Open(const std::string& name, int baudRate, unsigned char byteSize) {
    Close();
    m_isOpen = 0;

    m_openFailure.clear();
    const auto path = ports::ResolvePortName(name);
    if (!path) {
        m_openFailure = "\"" + name + "\" names no port (COM1 ... COM255, a /dev/ path or SIM)";
        return 1;
    }

    // Everything about the node is checked before it is opened, so that a name that is not
    // a terminal line has no effect at all.
    struct stat node {};
    if (stat(path->c_str(), &node) != 0) {
        const int error = errno;
        m_openFailure = *path + ": " + std::strerror(error) + " (" + proto::ErrorName(error) + ")";
        return 1;
    }
    if (!S_ISCHR(node.st_mode) || tty_devices::IsLineTerminal(node.st_rdev) == false) {
        m_openFailure = *path + " is not a serial line";
        return 1;
    }
    if (!port_claims::Claim(node.st_rdev)) {
        m_openFailure = *path + " is already open in this program";
        return 1;
    }

    const int fd = open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        m_openFailure = *path + ": " + std::strerror(error) + " (" + proto::ErrorName(error) + ")";
        port_claims::Release(node.st_rdev);
        return 1;
    }
    struct stat opened {};
    const bool sameNode =
        fstat(fd, &opened) == 0 && S_ISCHR(opened.st_mode) && opened.st_rdev == node.st_rdev;
    // Exclusive use against other processes: the advisory lock holds for privileged ones too,
    // the terminal's exclusive mode for everybody else.
    if (!sameNode || !isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_openFailure = !sameNode || !isatty(fd) ? *path + " is not a serial line"
                                                 : *path + " is in use by another program";
        close(fd);
        port_claims::Release(node.st_rdev);
        return 1;
    }
    (void)ioctl(fd, TIOCEXCL);

    ConfigureLine(fd, baudRate, byteSize);
    m_readInterval = kReadIntervalMs;
    m_readTotalMultiplier = kReadTotalMultiplierMs;
    m_readTotalConstant = kReadTotalConstantMs;
    m_writeTotalMultiplier = kWriteTotalMultiplierMs;
    m_writeTotalConstant = kWriteTotalConstantMs;

    // Drop whatever was waiting to be read, then what arrived while the line settled. Our
    // own output is left alone: a real line's close has already sent it, but a
    // pseudo-terminal's peer may not have read the last bytes of the previous session yet
    // (the ESC that ends a memory read, on a busy machine), and flushing them here would
    // leave the box in the middle of that read.
    (void)tcflush(fd, TCIFLUSH);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) {
        unsigned char scratch[kScratchBytes];
        const std::size_t n = static_cast<std::size_t>(waiting) < kScratchBytes ? waiting : kScratchBytes;
        const ssize_t dropped = read(fd, scratch, n);
        if (dropped > 0) wire_trace::Record(false, scratch, static_cast<std::size_t>(dropped));
    }

    m_handle = fd;
    m_device = node.st_rdev;
    m_isOpen = 1;
    return 0;
}

int CSerialPort::OpenNumber(int number, int baudRate, unsigned char byteSize) {
    return Open("COM" + std::to_string(number), baudRate, byteSize);
}

void CSerialPort::Close() {
    if (!m_isOpen) return;
    // A pseudo-terminal outlives our descriptor; leaving it in exclusive mode would lock
    // out the next unprivileged opener.
    (void)ioctl(m_handle, TIOCNXCL);
    close(m_handle);
    port_claims::Release(static_cast<dev_t>(m_device));
    m_handle = -1;
    m_device = 0;
    m_isOpen = 0;
    m_readAheadBegin = 0;
    m_readAheadEnd = 0;
}

void CSerialPort::Fail(int error) const {
    if (m_throwOnError) throw static_cast<unsigned long>(error);
}

std::size_t CSerialPort::TakeReadAhead(unsigned char* buffer, std::size_t count) {
    const std::size_t n = std::min(count, m_readAheadEnd - m_readAheadBegin);
    std::memcpy(buffer, m_readAhead.data() + m_readAheadBegin, n);
    m_readAheadBegin += n;
    return n;
}

long CSerialPort::FillReadAhead() {
    m_readAheadBegin = 0;
    m_readAheadEnd = 0;
    const ssize_t n = read(m_handle, m_readAhead.data(), m_readAhead.size());
    if (n > 0) {
        m_readAheadEnd = static_cast<std::size_t>(n);
        wire_trace::Record(false, m_readAhead.data(), m_readAheadEnd);
    }
    return n;
}

std::size_t CSerialPort::ReadWithTimeouts(unsigned char* buffer, std::size_t count, int& error) {
    error = 0;
    std::size_t got = 0;
    const bool totalLimit = m_readTotalConstant > 0 || m_readTotalMultiplier > 0;
    const auto totalDeadline =
        Clock::now() + std::chrono::milliseconds(static_cast<long long>(m_readTotalConstant) +
                                                 static_cast<long long>(m_readTotalMultiplier) * count);
    Clock::time_point lastByte{};
    while (got < count) {
        got += TakeReadAhead(buffer + got, count - got);
        if (got == count) break;
        // What the system holds already is fetched without asking it to wait first: in a
        // memory read seven of every eight bytes are there by the time they are asked for.
        const ssize_t waiting = FillReadAhead();
        if (waiting > 0) {
            lastByte = Clock::now();
            continue;
        }
        if (waiting < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            error = errno;
            return got;
        }
        int timeout = -1;
        if (totalLimit) timeout = MillisecondsUntil(totalDeadline);
        if (got > 0 && m_readInterval > 0) {
            const int interval = MillisecondsUntil(lastByte + std::chrono::milliseconds(m_readInterval));
            timeout = timeout < 0 ? interval : std::min(timeout, interval);
        }
        pollfd p{m_handle, POLLIN, 0};
        const int ready = poll(&p, 1, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return got;
        }
        if (ready == 0) return got;  // time-out: error stays 0
        if (p.revents & POLLNVAL) {
            error = EBADF;
            return got;
        }
        const ssize_t n = FillReadAhead();
        if (n > 0) {
            lastByte = Clock::now();
            continue;
        }
        const bool hungUp = (p.revents & (POLLHUP | POLLERR)) != 0;
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            error = errno;
            return got;
        }
        // The other side is gone: fail now rather than after the full time-out.
        if (hungUp) {
            error = EIO;
            return got;
        }
    }
    return got;
}

std::size_t CSerialPort::WriteWithTimeouts(const unsigned char* buffer, std::size_t count, int& error) {
    error = 0;
    std::size_t done = 0;
    const bool totalLimit = m_writeTotalConstant > 0 || m_writeTotalMultiplier > 0;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<long long>(m_writeTotalConstant) +
                                                 static_cast<long long>(m_writeTotalMultiplier) * count);
    while (done < count) {
        const ssize_t n = write(m_handle, buffer + done, count - done);
        if (n > 0) {
            wire_trace::Record(true, buffer + done, static_cast<std::size_t>(n));
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            error = errno;
            return done;
        }
        pollfd p{m_handle, POLLOUT, 0};
        const int ready = poll(&p, 1, totalLimit ? MillisecondsUntil(deadline) : -1);
        if (ready < 0 && errno != EINTR) {
            error = errno;
            return done;
        }
        if (ready == 0) return done;  // time-out: error stays 0
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLOUT)) {
            error = (p.revents & POLLNVAL) ? EBADF : EIO;
            return done;
        }
    }
    return done;
}

void CSerialPort::WriteByte(int value) {
    if (!m_isOpen) return;
    const unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    int error = 0;
    if (WriteWithTimeouts(&byte, 1, error) != 1) Fail(error);
}

int CSerialPort::ReadByte() {
    unsigned char byte = 255;
    if (m_isOpen) {
        int error = 0;
        if (ReadWithTimeouts(&byte, 1, error) != 1) {
            byte = 255;
            Fail(error);
        }
    }
    return byte;
}

int CSerialPort::BytesAvailable() {
    if (!m_isOpen) return 0;
    const int fetched = static_cast<int>(m_readAheadEnd - m_readAheadBegin);
    int waiting = 0;
    if (ioctl(m_handle, FIONREAD, &waiting) != 0 || waiting < 0) return fetched;
    return fetched + waiting;
}

int CSerialPort::DiscardInput() {
    // Only what is waiting now: bytes arriving meanwhile stay queued for the caller.
    const int n = BytesAvailable();
    for (int i = 0; i < n; ++i) (void)ReadByte();
    return 0;
}

void CSerialPort::Delay(int ms) {
    // Busy-waits on purpose: the caller keeps its processor and resumes without a
    // scheduler's wake-up latency.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
    }
}

void CSerialPort::WriteBlock(const void* buffer, std::size_t count) {
    if (!m_isOpen || count == 0) return;
    int error = 0;
    if (WriteWithTimeouts(static_cast<const unsigned char*>(buffer), count, error) != count) Fail(error);
}

int CSerialPort::ReadBlock(void* buffer, std::size_t count) {
    if (!m_isOpen || count == 0) return 0;
    int error = 0;
    const std::size_t got = ReadWithTimeouts(static_cast<unsigned char*>(buffer), count, error);
    if (got != count) Fail(error);
    return static_cast<int>(got);
}

void CSerialPort::WriteString(const char* text) {
    if (!m_isOpen || text == nullptr) return;
    for (const char* c = text; *c != '\0'; ++c) WriteByte(static_cast<unsigned char>(*c));
}

int CSerialPort::ReadUntil(char* buffer, char terminator, int maxLength) {
    if (buffer == nullptr) return -1;
    buffer[0] = '\0';
    if (!m_isOpen) return -1;
    for (int i = 0; i < maxLength;) {
        const char c = static_cast<char>(ReadByte());
        buffer[i++] = c;
        // Kept terminated at every step, so a read that throws leaves a valid text.
        buffer[i] = '\0';
        if (c == terminator) break;
    }
    return 0;
}

int CSerialPort::ReadTimeoutMs() const {
    // One byte: the total limit, or the interval alone when there is no total limit.
    if (m_readTotalConstant > 0 || m_readTotalMultiplier > 0) return m_readTotalConstant + m_readTotalMultiplier;
    return m_readInterval;
}

int CSerialPort::WriteTimeoutMs() const { return m_writeTotalConstant + m_writeTotalMultiplier; }

bool CSerialPort::SetReadTimeouts(int totalConstant, int totalMultiplier, int interval) {
    if (!m_isOpen || totalConstant < 0 || totalMultiplier < 0 || interval < 0) return false;
    m_readTotalConstant = totalConstant;
    m_readTotalMultiplier = totalMultiplier;
    m_readInterval = interval;
    return true;
}

bool CSerialPort::SetHandshake(int mode) {
    if (!m_isOpen) return false;
    // The terminal layer has no DTR/DSR flow control; say so instead of pretending.
    if (mode == 2) return false;
    termios tio{};
    if (tcgetattr(m_handle, &tio) != 0) return false;
    int held = TIOCM_DTR;
    if (mode == 1) {
        tio.c_cflag |= CRTSCTS;
    } else {
        tio.c_cflag &= ~CRTSCTS;
        held |= TIOCM_RTS;
    }
    if (tcsetattr(m_handle, TCSANOW, &tio) != 0) return false;
    (void)ioctl(m_handle, TIOCMBIC, &held);
    return true;
}

// poll ignores a negative descriptor, so -1 waits on the port alone.
bool CSerialPort::WaitReadable(int timeoutMs) { return WaitReadableOr(-1, timeoutMs) == Wake::Port; }

CSerialPort::Wake CSerialPort::WaitReadableOr(int otherFd, int timeoutMs) {
    if (!m_isOpen) return Wake::TimedOut;
    if (m_readAheadEnd > m_readAheadBegin) return Wake::Port;
    pollfd p[2] = {{m_handle, POLLIN, 0}, {otherFd, POLLIN, 0}};
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        const int ready = poll(p, 2, MillisecondsUntil(deadline));
        if (ready > 0) return p[0].revents != 0 ? Wake::Port : Wake::Other;
        if (ready == 0 || errno != EINTR) return Wake::TimedOut;
    }
}
