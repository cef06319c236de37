#include "shell/acquisition_values.h"

#include <algorithm>

namespace acquisition {

SamplesChoice SamplesFromIndex(int index) {
    // Item i stands for 2^(i + 6); anything outside the list takes the nearest end.
    const int clamped = std::clamp(index, 0, kSampleChoices - 1);
    return {1 << (clamped + 6), clamped};
}

long long LeadingInteger(const QString& text) {
    // Far above any rate and far below what a long long holds, so accumulating stops
    // before it could overflow.
    constexpr long long kSaturation = 1'000'000'000'000LL;
    qsizetype i = 0;
    const auto isBlank = [](QChar c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(kSaturation, value * 10 + (text[i].unicode() - '0'));
    return negative ? -value : value;
}

int RateFromText(const QString& text) {
    return static_cast<int>(std::clamp<long long>(LeadingInteger(text), kMinRate, kMaxRate));
}

int ChannelCode(int firstGroup, int secondGroup) {
    return std::max(firstGroup, 0) + 256 * std::max(secondGroup, 0);
}

}  // namespace acquisition
