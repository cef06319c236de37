#pragma once
// How the acquisition bar's controls turn into run parameters. Pure functions, so the
// normalising rules are tested without widgets.
#include <QString>

namespace acquisition {

inline constexpr int kMinSamples = 64;
inline constexpr int kMaxSamples = 1048576;
inline constexpr int kSampleChoices = 15;  // "64" .. "1048576": item i is 2^(i + 6)
inline constexpr int kMinRate = 1000;
inline constexpr int kMaxRate = 400000;

struct SamplesChoice {
    int samples;  // 64 .. 1048576
    int index;    // the list item that stands for it
};
// The samples per block for list item `index` (-1 when nothing is selected), clamped to the
// list's range, and the item to show for it.
SamplesChoice SamplesFromIndex(int index);

// The leading decimal integer of `text` as the C library's atoi reads it (blanks, an optional
// sign, digits; no digits gives 0), except that a number too large for an int saturates
// instead of being undefined: forty nines read as a huge number, not as garbage.
long long LeadingInteger(const QString& text);

// The sample rate for the rate field's text: LeadingInteger clamped to 1000 .. 400000.
int RateFromText(const QString& text);

// First group in bits 0-7, second group in bits 8-15; each 0 = off, 1 .. 4 = an input.
// A negative choice (no button selected) counts as off.
int ChannelCode(int firstGroup, int secondGroup);

}  // namespace acquisition
