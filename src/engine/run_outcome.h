#pragma once
// What became of the last run, read from the record's status word once `running` is 0, and
// the words qel-cli and the Python module report it with. What exactly failed is RunFailure()
// (run_failure.h), reported beside these words.
#include <string>

enum class RunEnd {
    Complete,       // every block (the overrange bit may be set beside it)
    Stopped,        // a stop ended it; the blocks finished before it are published
    PortFailed,     // the port could not be opened; nothing sent
    LinkFailed,     // the box stopped answering; the blocks finished before it are published
    NoMemory,       // the block buffers could not be allocated; nothing sent
    BadParameters,  // the worker refused the parameters; nothing sent
    NoResult,       // a status word that none of these explains
};

// In this order: port, memory, parameters, link, stop, then complete when the run began.
RunEnd ClassifyRunStatus(int status);

// "Can't open communication port PORT", "not enough memory for the block buffers", "the run's
// parameters were refused", "Communication with the box failed", "the run ended without a
// result (status S)"; "" for Complete and Stopped, which callers word for themselves.
std::string RunEndMessage(RunEnd end, const std::string& port, int status);

// The note of a complete run with a sample beyond the converter's range.
inline constexpr const char* kOverrangeNote =
    "overrange: at least one sample was beyond the converter's range";
