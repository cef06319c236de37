#pragma once
// Why a dialogue with the box failed, in words that a user can read and put into a bug report:
// which command, which byte, which system error. The port itself throws only the bare error
// code (errno, 0 after a time-out); the framing and the worker, which know what they were
// doing at the time, turn it into a LinkError that carries both.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace proto {

class LinkError : public std::runtime_error {
public:
    // `code`: errno, 0 after a time-out, kEchoMismatch for an echo that is not the byte sent.
    // `detail`: what failed, e.g. "no echo for byte 0x63 (2 of 9) of the 'c' command within 3 s".
    LinkError(unsigned long code, const std::string& detail) : std::runtime_error(detail), m_code(code) {}
    unsigned long Code() const { return m_code; }

private:
    unsigned long m_code;
};

// "EIO", "ENOENT", ...; the number for one the library has no name for.
std::string ErrorName(int code);

// "3 s", "2.5 s": a time-out in milliseconds as the texts say it.
std::string Seconds(int milliseconds);

// The words for a transfer that failed with `code`: `timedOut` when the port gave up waiting
// (code 0); "the device went away (EIO) <during>" when the line is gone; otherwise
// "the port failed (ENAME: system text) <during>".
std::string DescribeFailure(unsigned long code, const std::string& timedOut, const std::string& during);

// Byte `index` of a byte sequence made of commands ('$', letter, arguments), named for a
// person: "byte 0x63 (2 of 9) of the 'c' command". A byte outside any command is
// "byte 0x1b".
std::string DescribeByte(const std::vector<std::uint8_t>& bytes, std::size_t index);

}  // namespace proto
