/*
 * Reduces a status word to one RunEnd and words that end for the user. Both functions work only on
 * their arguments, so the caller reads the record's status and passes it in.
 */
#include "engine/run_outcome.h"

#include "engine/measurement_record.h"

RunEnd ClassifyRunStatus(int status) {
    // Whole-word values go before the bit tests: -1 has every bit set and would otherwise pass as
    // LinkFailed.
    if (status == STATUS_PORT_FAILED) return RunEnd::PortFailed;
    if (status == STATUS_NO_MEMORY) return RunEnd::NoMemory;
    if (status == STATUS_BAD_PARAMETERS) return RunEnd::BadParameters;
    // Several bits can be set together, so order decides: 1 + 2 + 8 = 11 is LinkFailed, not
    // Stopped.
    if (status & STATUS_LINK_FAILED) return RunEnd::LinkFailed;
    if (status & STATUS_STOPPED) return RunEnd::Stopped;
    if (!(status & STATUS_RUNNING)) return RunEnd::NoResult;
    return RunEnd::Complete;
}

std::string RunEndMessage(RunEnd end, const std::string& port, int status) {
    switch (end) {
        case RunEnd::PortFailed:
            return "Can't open communication port " + port;
        case RunEnd::NoMemory:
            return "not enough memory for the block buffers";
        case RunEnd::BadParameters:
            return "the run's parameters were refused";
        case RunEnd::LinkFailed:
            return "Communication with the box failed";
        case RunEnd::NoResult:
            return "the run ended without a result (status " + std::to_string(status) + ")";
        case RunEnd::Complete:
        case RunEnd::Stopped:
            break;
    }
    return {};
}
