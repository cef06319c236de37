#pragma once
// A host side for the simulated box that uses nothing of the program: plain open, read and
// write on the device path, in raw mode.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class RawLine {
public:
    explicit RawLine(const std::string& path) : m_fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (m_fd < 0) return;
        termios tio{};
        tcgetattr(m_fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(m_fd, TCSANOW, &tio);
        tcflush(m_fd, TCIOFLUSH);
    }
    ~RawLine() {
        if (m_fd >= 0) close(m_fd);
    }
    RawLine(const RawLine&) = delete;
    RawLine& operator=(const RawLine&) = delete;

    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    bool Write(std::uint8_t byte) { return write(m_fd, &byte, 1) == 1; }

    // The next byte within `timeoutMs`, or nothing (time-out or hang-up).
    std::optional<std::uint8_t> Read(int timeoutMs = 2000) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1 || !(p.revents & POLLIN)) return std::nullopt;
        std::uint8_t byte;
        if (read(m_fd, &byte, 1) != 1) return std::nullopt;
        return byte;
    }

    // Writes each byte and reads its echo; the echoes in order (shorter when one is missing).
    std::vector<std::uint8_t> Send(const std::vector<std::uint8_t>& bytes, int timeoutMs = 2000) {
        std::vector<std::uint8_t> echoes;
        for (std::uint8_t b : bytes) {
            if (!Write(b)) break;
            auto echo = Read(timeoutMs);
            if (!echo) break;
            echoes.push_back(*echo);
        }
        return echoes;
    }

    // One memory-read request: 0x00 written, four words read back.
    std::optional<std::vector<int>> Request() {
        if (!Write(0x00)) return std::nullopt;
        std::vector<int> words;
        for (int i = 0; i < 4; ++i) {
            auto high = Read();
            auto low = Read();
            if (!high || !low) return std::nullopt;
            words.push_back(static_cast<std::int16_t>((*high << 8) | *low));
        }
        return words;
    }

    bool HungUp(int timeoutMs) {
        pollfd p{m_fd, POLLIN, 0};
        return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLHUP);
    }

private:
    int m_fd;
};
