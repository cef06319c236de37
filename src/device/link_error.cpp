/*
 * Puts link failures into words: one group of functions names the system error or time-out, the
 * other names the byte and the command it belongs to. They only build strings, so callers combine
 * the parts.
 */
#include "device/link_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/protocol.h"

namespace proto {

std::string ErrorName(int code) {
    // strerrorname_np knows the symbolic names (glibc 2.32 and later).
    if (const char* name = strerrorname_np(code)) return name;
    // An unknown code gives, for example, "error 9999".
    return "error " + std::to_string(code);
}

std::string Seconds(int milliseconds) {
    char text[32];
    // %g drops trailing zeros: 3000 gives "3 s" and 2500 gives "2.5 s".
    std::snprintf(text, sizeof text, "%g s", milliseconds / 1000.0);
    return text;
}

std::string DescribeFailure(unsigned long code, const std::string& timedOut, const std::string& during) {
    if (code == 0) return timedOut;
    const int error = static_cast<int>(code);
    // A hang-up (an adapter pulled, the other end of a pseudo-terminal closed) shows as EIO.
    if (error == EIO) return "the device went away (EIO) " + during;
    return "the port failed (" + ErrorName(error) + ": " + std::strerror(error) + ") " + during;
}

namespace {
std::string Hex(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", byte);
    return text;
}

std::string Letter(std::uint8_t letter) {
    // Only printable ASCII is shown as a character; a control byte would garble the message.
    if (letter >= 0x20 && letter < 0x7F) return std::string("'") + static_cast<char>(letter) + "'";
    return Hex(letter);
}
}  // namespace

std::string DescribeByte(const std::vector<std::uint8_t>& bytes, std::size_t index) {
    if (index >= bytes.size()) return "a byte beyond the sequence";
    const std::string byte = "byte " + Hex(bytes[index]);
    std::size_t start = 0;
    // Walks from the first byte because an argument may have the same value as kCommandStart; only
    // the lengths of the commands before it tell the two apart. `start` never passes `index`.
    while (start < bytes.size()) {
        // A stray byte, or a start byte with no letter after it, belongs to no command and is
        // stepped over singly.
        if (bytes[start] != kCommandStart || start + 1 >= bytes.size()) {
            if (start == index) return byte;
            ++start;
            continue;
        }
        const std::uint8_t letter = bytes[start + 1];
        const int arguments = ArgumentCount(letter);
        // A negative count is taken as no arguments, so the command is two bytes long. With 7
        // arguments the length is 9, and index 1 reads "2 of 9".
        const std::size_t length = 2 + static_cast<std::size_t>(arguments < 0 ? 0 : arguments);
        if (index < start + length) {
            return byte + " (" + std::to_string(index - start + 1) + " of " + std::to_string(length) + ") of the " +
                   Letter(letter) + " command";
        }
        start += length;
    }
    return byte;
}

}  // namespace proto
