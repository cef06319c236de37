/*
 * Checks and converts the run settings a user gives, keeping no state between calls. The refusal
 * functions that take a number return an empty string when it is acceptable; the parsers return
 * nullopt and leave the wording to the matching refusal function. A rate that parses is never
 * refused: ClampRate brings it into range.
 */
#include "engine/run_values.h"

#include <algorithm>
#include <limits>

#include "engine/measurement_record.h"

namespace {

// n & (n - 1) clears the lowest set bit: 64 & 63 is 0, but 96 & 95 leaves 64. Zero would pass that
// test, hence n > 0.
bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

std::string SamplesRefusal(const std::string& name, int samples) {
    if (IsPowerOfTwo(samples) && samples >= kMinRunSamples && samples <= MAX_SAMPLES) return {};
    return name + " must be a power of two from 64 to 1048576, not " + std::to_string(samples);
}

std::string AveragesRefusal(const std::string& name, int averages) {
    if (averages >= 1 && averages <= kMaxRunAverages) return {};
    return name + " must be from 1 to 1000, not " + std::to_string(averages);
}

std::optional<int> ParseChannelText(const std::string& text, int firstInput) {
    if (text == "X" || text == "x") return 0;
    // The match is exact, so "07" fails; with firstInput 5, "7" gives selector 3.
    for (int input = 0; input < 4; ++input)
        if (text == std::to_string(firstInput + input)) return input + 1;
    return std::nullopt;
}

std::string ChannelRefusal(const std::string& name, int firstInput, const std::string& text) {
    std::string inputs;
    for (int input = 0; input < 4; ++input)
        inputs += std::to_string(firstInput + input) + (input < 2 ? ", " : input == 2 ? " or " : "");
    return name + " must be X, " + inputs + ", not \"" + text + "\"";
}

std::optional<long long> ParseWholeNumber(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    constexpr long long kSaturated = std::numeric_limits<int>::max();
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        // Capping at each digit keeps the product from overflowing, while the loop still reaches
        // and rejects a later non-digit.
        value = std::min(kSaturated, value * 10 + (text[i] - '0'));
    }
    return negative ? -value : value;
}

std::string RateRefusal(const std::string& name, const std::string& text) {
    return name + " must be a whole number of samples per second, not \"" + text + "\"";
}

int ClampRate(long long rate) {
    return static_cast<int>(std::clamp<long long>(rate, kMinRunRate, kMaxRunRate));
}

std::string RateClampNote(const std::string& text, int clamped) {
    return "note: rate " + text + " is outside 1000 to 400000 samples/s; using " + std::to_string(clamped);
}
