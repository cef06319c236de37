#pragma once
// Reading back what the host put on the wire: its bytes split into commands ('$', letter,
// arguments), zero bytes (data requests and stop bytes) and ESC.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "device/protocol.h"

struct HostToken {
    enum class Kind { Command, Zero, Esc, Other };
    Kind kind = Kind::Other;
    std::uint8_t letter = 0;
    std::vector<std::uint8_t> arguments;
};

inline std::vector<HostToken> SplitHostBytes(const std::vector<std::uint8_t>& bytes) {
    std::vector<HostToken> tokens;
    for (std::size_t i = 0; i < bytes.size();) {
        HostToken token;
        const std::uint8_t b = bytes[i];
        if (b == proto::kCommandStart && i + 1 < bytes.size()) {
            token.kind = HostToken::Kind::Command;
            token.letter = bytes[i + 1];
            const int count = proto::ArgumentCount(token.letter);
            const std::size_t end =
                std::min(bytes.size(), i + 2 + static_cast<std::size_t>(count < 0 ? 0 : count));
            token.arguments.assign(bytes.begin() + static_cast<std::ptrdiff_t>(i + 2),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(end));
            i = end;
        } else {
            token.kind = b == 0x00          ? HostToken::Kind::Zero
                         : b == proto::kEsc ? HostToken::Kind::Esc
                                            : HostToken::Kind::Other;
            ++i;
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// The host's tokens as a compact text, e.g. "F c a s a m 0x16 ESC": commands by letter,
// runs of zero bytes as 0xN.
inline std::string DescribeHostBytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    int zeros = 0;
    auto flushZeros = [&] {
        if (zeros == 0) return;
        text += (text.empty() ? "" : " ") + std::string("0x") + std::to_string(zeros);
        zeros = 0;
    };
    for (const HostToken& token : SplitHostBytes(bytes)) {
        if (token.kind == HostToken::Kind::Zero) {
            ++zeros;
            continue;
        }
        flushZeros();
        if (!text.empty()) text += ' ';
        switch (token.kind) {
            case HostToken::Kind::Command:
                text += static_cast<char>(token.letter);
                break;
            case HostToken::Kind::Esc:
                text += "ESC";
                break;
            default:
                text += "?";
                break;
        }
    }
    flushZeros();
    return text;
}

// The host's bytes once the box has taken up all of them. The last bytes of a run (ESC, stop
// bytes) are never answered, so the worker can end before the box has read them; wait until
// nothing new has arrived for a while.
template <class Box>
std::vector<std::uint8_t> SettledHostBytes(const Box& box) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    auto bytes = box.HostBytes();
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline &&
           std::chrono::steady_clock::now() - quietSince < 50ms) {
        std::this_thread::sleep_for(5ms);
        auto now = box.HostBytes();
        if (now.size() != bytes.size()) {
            bytes = std::move(now);
            quietSince = std::chrono::steady_clock::now();
        }
    }
    return bytes;
}

// How many commands with this letter the host sent.
inline int CountCommands(const std::vector<std::uint8_t>& bytes, std::uint8_t letter) {
    int count = 0;
    for (const HostToken& t : SplitHostBytes(bytes))
        if (t.kind == HostToken::Kind::Command && t.letter == letter) ++count;
    return count;
}
