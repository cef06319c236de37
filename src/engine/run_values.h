#pragma once
// A measurement's values as a user gives them (qel-cli measure's options, the Python module's
// arguments), checked before anything is sent to the box. Pure functions. A refusal names the
// value as the caller spells it: "--samples" on the command line, "samples" in Python, so that
// both say the same thing in their own words.
#include <optional>
#include <string>

inline constexpr int kMinRunSamples = 64;
inline constexpr int kMaxRunAverages = 1000;
inline constexpr int kMinRunRate = 1000;
inline constexpr int kMaxRunRate = 400000;

// "" when `samples` is a power of two from 64 to MAX_SAMPLES, else
// "NAME must be a power of two from 64 to 1048576, not SAMPLES".
std::string SamplesRefusal(const std::string& name, int samples);
// "" for 1 to 1,000 blocks, else "NAME must be from 1 to 1000, not AVERAGES".
std::string AveragesRefusal(const std::string& name, int averages);

// "X" or "x" (off) or one of the group's four inputs (`firstInput` 1 or 5) as the group's
// selector 0 .. 4; nullopt for anything else.
std::optional<int> ParseChannelText(const std::string& text, int firstInput);
// "NAME must be X, 1, 2, 3 or 4, not "TEXT"" (5, 6, 7 or 8 for the second group).
std::string ChannelRefusal(const std::string& name, int firstInput, const std::string& text);
// Both channels off.
inline constexpr const char* kNoChannelRefusal = "No measurement channel has been selected";

// A whole number, however long: the acquisition bar clamps what it reads, so a rate of 40
// digits is simply far above the limit (saturated at INT_MAX) rather than an error. An
// optional sign, then digits only; nullopt otherwise.
std::optional<long long> ParseWholeNumber(const std::string& text);
// "NAME must be a whole number of samples per second, not "TEXT"".
std::string RateRefusal(const std::string& name, const std::string& text);
// The rate clamped to 1,000 .. 400,000, as the acquisition bar clamps it.
int ClampRate(long long rate);
// "note: rate TEXT is outside 1000 to 400000 samples/s; using CLAMPED".
std::string RateClampNote(const std::string& text, int clamped);
