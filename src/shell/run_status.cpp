/*
 * Makes the status bar's texts from plain numbers: the counters are brought into range and then
 * formatted, and a final status word is reduced to one sentence and a failure flag.
 */
#include "shell/run_status.h"

#include <algorithm>
#include <limits>

#include "engine/measurement_record.h"

namespace run_status {

QString ProgressText(int block, int blocks, int percent) {
    if (blocks == 0) return QStringLiteral("Block %1, %2 %").arg(block).arg(percent);
    return QStringLiteral("Block %1 of %2, %3 %").arg(block).arg(blocks).arg(percent);
}

QString ProgressText(int blocksDone, int blocks, int samplesAcquired, int samplesPerBlock) {
    // Stays within an int also after a continuous run's longest count.
    const int next = blocksDone < std::numeric_limits<int>::max() ? blocksDone + 1 : blocksDone;
    const bool continuous = blocks == 0;
    blocks = continuous ? std::max(next, 1) : std::max(blocks, 1);
    // 2 done of 10 gives block 3; 10 done gives 11, held at 10. A continuous run has `next` as its
    // own limit.
    const int block = std::clamp(next, 1, blocks);
    // Widened first, since samples * 100 overflows an int above 21,474,836 samples.
    const long long percent =
        samplesPerBlock > 0 ? static_cast<long long>(samplesAcquired) * 100 / samplesPerBlock : 0;
    return ProgressText(block, continuous ? 0 : blocks,
                        static_cast<int>(std::clamp<long long>(percent, 0, 100)));
}

Outcome DescribeEnd(int status) {
    switch (status) {
        case STATUS_PORT_FAILED:
            return {QStringLiteral("Can't open communication port"), true};
        case STATUS_NO_MEMORY:
            return {QStringLiteral("Not enough memory for the measurement"), true};
        case STATUS_BAD_PARAMETERS:
            return {QStringLiteral("The measurement parameters are not valid"), true};
        default:
            break;
    }
    // Negative values are caught before the bit tests, where their set high bits would mislead. Of
    // several bits, link failure outranks stopped, and stopped outranks overrange.
    if (status < 0 || (status & STATUS_LINK_FAILED))
        return {QStringLiteral("Communication with the box failed"), true};
    if (status & STATUS_STOPPED) return {QStringLiteral("Stopped"), false};
    if (status & STATUS_OVERRANGE) return {QStringLiteral("Overrange"), false};
    return {QStringLiteral("Measurement complete"), false};
}

}  // namespace run_status
