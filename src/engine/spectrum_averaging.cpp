// The three ways of folding a block's spectrum into the run's spectrum.
#include "engine/spectrum_averaging.h"

#include <algorithm>
#include <cctype>

namespace {

struct ModeInfo {
    AveragingMode mode;
    const char* name;
    const char* key;
};
constexpr ModeInfo kModes[kAveragingModeCount] = {
    {AveragingMode::kLinear, "Linear", "linear"},
    {AveragingMode::kExponential, "Exponential", "exponential"},
    {AveragingMode::kPeakHold, "Peak hold", "peak-hold"},
};

const ModeInfo& InfoOf(AveragingMode mode) {
    for (const ModeInfo& info : kModes)
        if (info.mode == mode) return info;
    return kModes[0];
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

const char* AveragingName(AveragingMode mode) { return InfoOf(mode).name; }
const char* AveragingKey(AveragingMode mode) { return InfoOf(mode).key; }

bool AveragingFromKey(std::string_view key, AveragingMode& mode) {
    for (const ModeInfo& info : kModes) {
        if (EqualsIgnoringCase(key, info.key)) {
            mode = info.mode;
            return true;
        }
    }
    return false;
}

bool AveragingFromInt(int value, AveragingMode& mode) {
    if (value < 0 || value >= kAveragingModeCount) return false;
    mode = static_cast<AveragingMode>(value);
    return true;
}

void FoldSpectrum(AveragingMode mode, int block, int timeConstant, const double* blockSpectrum, double* average,
                  int bins) {
    switch (mode) {
        case AveragingMode::kExponential: {
            // Block k = block + 1 weighs 1 / min(k, B): a plain mean until B blocks are in,
            // then an exponential memory of about B blocks.
            // The first block is taken as it is: S + (P - S) need not round to P.
            const double divisor = std::min(block + 1, std::max(timeConstant, 1));
            for (int k = 0; k < bins; ++k) {
                const double p = blockSpectrum[2 * k + 1];
                average[k] = block == 0 ? p : average[k] + (p - average[k]) / divisor;
            }
            break;
        }
        case AveragingMode::kPeakHold:
            for (int k = 0; k < bins; ++k) {
                const double p = blockSpectrum[2 * k + 1];
                average[k] = block == 0 ? p : std::max(average[k], p);
            }
            break;
        case AveragingMode::kLinear:
            for (int k = 0; k < bins; ++k) average[k] = (block * average[k] + blockSpectrum[2 * k + 1]) / (block + 1);
            break;
    }
}
