// The fault names accepted on qel-boxsim's command line and by the tests.
#include <charconv>

#include "sim/simulated_box.h"

namespace sim {

bool ParseFault(const std::string& text, FaultSpec& out) {
    if (text == "garbage-echo") {
        out = {FaultSpec::Kind::GarbageEcho, 0};
        return true;
    }
    if (text == "overrange") {
        out = {FaultSpec::Kind::Overrange, 0};
        return true;
    }
    struct Counted {
        const char* prefix;
        FaultSpec::Kind kind;
    };
    static constexpr Counted kCounted[] = {{"no-echo-after=", FaultSpec::Kind::NoEchoAfter},
                                           {"stall-after=", FaultSpec::Kind::StallAfter},
                                           {"hangup-after=", FaultSpec::Kind::HangupAfter}};
    for (const auto& c : kCounted) {
        const std::string prefix = c.prefix;
        if (text.rfind(prefix, 0) != 0) continue;
        const char* first = text.data() + prefix.size();
        const char* last = text.data() + text.size();
        std::uint64_t k = 0;
        const auto [end, error] = std::from_chars(first, last, k);
        // Digits only, the whole rest of the text, and at least one of them.
        if (first == last || error != std::errc() || end != last) return false;
        out = {c.kind, k};
        return true;
    }
    return false;
}

}  // namespace sim
