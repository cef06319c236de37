/*
 * Estimates how far a run has come and how long it still needs, from the block size, the rate and
 * the counts so far. A block is modelled as sampling time followed by read-back time over the
 * serial line, and Estimate places the current block in one of the two phases. Text then turns the
 * resulting Progress into a line for display, using Duration for the time left. Nothing is stored
 * between calls.
 */
#include "engine/run_progress.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "device/protocol.h"

namespace run_progress {

double SamplingSeconds(int samplesPerBlock, int rate) {
    if (rate <= 0 || samplesPerBlock <= 0) return 0.0;
    return static_cast<double>(samplesPerBlock) / rate;
}

double ReadBackSeconds(int samplesPerBlock, bool twoChannels) {
    if (samplesPerBlock <= 0) return 0.0;
    const double words = static_cast<double>(samplesPerBlock) * (twoChannels ? 2 : 1);
    // A part-filled last request is charged as a full one.
    const double requests = std::ceil(words / proto::kWordsPerRequest);
    const double bytes = requests * (1 + proto::kBytesPerRequest);
    return bytes * kBitsPerByte / kBaud;
}

Progress Estimate(const Input& in) {
    Progress out;
    const bool continuous = in.blocks <= 0;
    // Adding 1 to the largest int would overflow, so the count stays there.
    const int next = in.blocksDone < std::numeric_limits<int>::max() ? in.blocksDone + 1 : in.blocksDone;
    out.blocks = continuous ? 0 : in.blocks;
    // After the last block the number stays in range: 10 of 10 done gives 10, not 11.
    out.block = continuous ? std::max(next, 1) : std::clamp(next, 1, in.blocks);

    const double sampling = SamplingSeconds(in.samplesPerBlock, in.rate);
    const double reading = ReadBackSeconds(in.samplesPerBlock, in.twoChannels);
    const double perBlock = sampling + reading;
    double doneInBlock = 0.0;  // seconds of this block's work behind us
    if (in.samplesRead > 0 && in.samplesPerBlock > 0) {
        out.reading = true;
        const double part = std::clamp(static_cast<double>(in.samplesRead) / in.samplesPerBlock, 0.0, 1.0);
        out.percent = static_cast<int>(part * 100);
        // Samples arriving mean that sampling is over, so its whole time counts as done; percent
        // covers the reading phase alone and starts again from 0.
        doneInBlock = sampling + part * reading;
    } else {
        // The box says nothing while it samples: the clock is all there is to go by.
        const double part = sampling > 0 ? std::clamp(in.secondsInBlock / sampling, 0.0, 1.0) : 1.0;
        out.percent = static_cast<int>(part * 100);
        doneInBlock = part * sampling;
    }
    const double leftInBlock = std::max(perBlock - doneInBlock, 0.0);
    // Without a fixed number of blocks there is no total, so the fraction covers the current block
    // and -1 makes Text omit the time left.
    if (continuous) {
        out.runFraction = perBlock > 0 ? doneInBlock / perBlock : 0.0;
        out.secondsLeft = -1.0;
        return out;
    }
    const int blocksAfter = std::max(in.blocks - out.block, 0);
    out.secondsLeft = leftInBlock + blocksAfter * perBlock;
    const double total = in.blocks * perBlock;
    // With 4 blocks, halfway through the third: (2 + 0.5) / 4 = 0.625.
    out.runFraction =
        total > 0 ? std::clamp(((out.block - 1) * perBlock + doneInBlock) / total, 0.0, 1.0) : 0.0;
    return out;
}

std::string Duration(double seconds) {
    // Rounds up, so 3.2 shows 4 s; the small subtraction keeps rounding error just above 3 from
    // showing 4.
    const long long whole = seconds > 0 ? static_cast<long long>(std::ceil(seconds - 1e-9)) : 0;
    const long long hours = whole / 3600;
    const long long minutes = whole / 60 % 60;
    const long long secs = whole % 60;
    if (hours > 0) {
        const std::string mm = (minutes < 10 ? "0" : "") + std::to_string(minutes);
        return std::to_string(hours) + " h " + mm + " min";
    }
    if (minutes > 0) return std::to_string(minutes) + " min " + std::to_string(secs) + " s";
    return std::to_string(secs) + " s";
}

std::string Text(const Progress& p) {
    static const std::string kDot = " \u00B7 ";
    std::string text = "Block " + std::to_string(p.block);
    if (p.blocks > 0) text += " of " + std::to_string(p.blocks);
    text += kDot + (p.reading ? "reading " : "sampling ") + std::to_string(p.percent) + " %";
    if (p.secondsLeft >= 0) text += kDot + Duration(p.secondsLeft) + " left";
    return text;
}

}  // namespace run_progress
