#pragma once
// One serial port of the system for the byte-by-byte dialogue with the box.
//
// Line: the caller's baud rate and byte size (115,200 and 8 everywhere), no parity, two
// stop bits, no handshake, DTR and RTS held off. A one-byte read gives up after 3 s, a
// one-byte write after 4 s; with exceptions enabled (the default) a transfer that moves
// fewer bytes than asked throws the system error code (errno, 0 after a time-out) as
// `unsigned long`. Ports are opened for exclusive use.
//
// Port names: "COMn" (n = 1..255) is /dev/ttyS(n-1); a name starting with "/dev/" is a device
// path; "SIM" is the built-in simulated box (see port_names.h). Anything else, or a path
// that is not a terminal device, fails to open.
//
// An instance belongs to one thread.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

class CSerialPort {
public:
    CSerialPort();
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // 0 = open, 1 = opening failed (nothing else touched).
    int Open(const std::string& name, int baudRate, unsigned char byteSize);
    // Why the last Open failed, for the detail of a message: "/dev/ttyUSB0: Permission denied
    // (EACCES)", "/dev/pts/3 is in use by another program", ... Empty after a successful Open.
    const std::string& OpenFailure() const { return m_openFailure; }
    // Opens "COMn".
    int OpenNumber(int number, int baudRate, unsigned char byteSize);
    void Close();
    bool IsOpen() const { return m_isOpen != 0; }

    // Sends the low 8 bits of value. Nothing when not open.
    void WriteByte(int value);
    // 0..255; 255 when not open.
    int ReadByte();
    // Received bytes waiting in the input queue; 0 when not open or on failure.
    int BytesAvailable();
    // Reads and drops the bytes waiting at the time of the call. Always 0.
    int DiscardInput();
    // Busy-waits on a monotonic clock for at least ms milliseconds.
    static void Delay(int ms);

    void WriteBlock(const void* buffer, std::size_t count);
    // Bytes read; 0 when not open.
    int ReadBlock(void* buffer, std::size_t count);
    // Writes every character of a NUL-terminated text, the NUL not included.
    void WriteString(const char* text);
    // Reads until the terminator has been stored or maxLength bytes were read; appends a NUL
    // (buffer holds maxLength + 1 bytes). -1 (and an empty text) when not open, else 0.
    int ReadUntil(char* buffer, char terminator, int maxLength);
    // Read time-outs in milliseconds, as total = constant + multiplier * bytes with an
    // interval limit between bytes. true on success.
    bool SetReadTimeouts(int totalConstant, int totalMultiplier, int interval);
    // 1 = RTS/CTS, 2 = DTR/DSR, anything else = none. true on success.
    bool SetHandshake(int mode);
    // How long a one-byte read or write waits before it gives up, in milliseconds (3,000 and
    // 4,000 after Open), for the texts that tell of a time-out.
    int ReadTimeoutMs() const;
    int WriteTimeoutMs() const;
    void EnableExceptions() { m_throwOnError = 1; }
    void DisableExceptions() { m_throwOnError = 0; }

    // Waits up to timeoutMs for input to arrive without busy-waiting; true when bytes are
    // waiting, and also when the other side has hung up (the next read then fails at once),
    // so that a caller waiting in a loop does not wait forever on a dead line. false when
    // not open. Used by the worker's wait for the end of sampling.
    bool WaitReadable(int timeoutMs);

    // WaitReadable that also ends when otherFd becomes readable (the worker's stop notice),
    // so that a long wait needs neither a wake-up per slice nor a late stop. Input waiting on
    // the port (or a hang-up) wins over the other descriptor.
    enum class Wake { TimedOut, Port, Other };
    Wake WaitReadableOr(int otherFd, int timeoutMs);

private:
    // Moves bytes within the time-outs; returns the count moved and sets `error` (errno, or
    // 0 after a time-out) when fewer than asked moved.
    std::size_t ReadWithTimeouts(unsigned char* buffer, std::size_t count, int& error);
    std::size_t WriteWithTimeouts(const unsigned char* buffer, std::size_t count, int& error);
    // The read-ahead: hands out fetched bytes first; refills it (the buffer being empty) with
    // what the system holds, without waiting.
    std::size_t TakeReadAhead(unsigned char* buffer, std::size_t count);
    long FillReadAhead();
    void Fail(int error) const;

    int m_handle = -1;
    int m_isOpen = 0;
    unsigned char m_throwOnError = 1;
    int m_readTotalConstant = 1000;
    int m_readTotalMultiplier = 2000;
    int m_readInterval = 2000;
    int m_writeTotalConstant = 2000;
    int m_writeTotalMultiplier = 2000;
    unsigned long long m_device = 0;  // device number claimed while open
    std::string m_openFailure;
    // Bytes fetched from the system beyond what a read asked for, handed out before anything
    // is fetched again: every ReadByte stays one call of ours, but not a system call or two for
    // each byte. Counted by BytesAvailable, dropped by Close.
    std::array<unsigned char, 1024> m_readAhead{};
    std::size_t m_readAheadBegin = 0;
    std::size_t m_readAheadEnd = 0;
};

// COM numbers 1..255 whose device is present (also when in use elsewhere). Fills `numbers`
// (room for at least 255) and returns the count, also stored through `count`.
int EnumeratePorts(int* numbers, int* count);

struct SerialDeviceInfo {
    std::string path;         // /dev/ttyUSB0
    std::string description;  // "FT232R USB UART" where the system knows one, else empty
};
// Every serial device path present, with a human description where the system has one.
std::vector<SerialDeviceInfo> ListSerialDevices();
// What a list of ports says about `device`: the system's description, or for a built-in
// /dev/ttySn without one its COM name ("COM1" for /dev/ttyS0); else empty.
std::string DescribeSerialDevice(const SerialDeviceInfo& device);
