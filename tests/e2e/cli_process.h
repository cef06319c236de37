#pragma once
// Running qel-cli as a separate process, as a user or a script would, and collecting its
// exit status and output.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct CliResult {
    int exitStatus = -1;  // the exit status, or 128 + signal when a signal ended it
    std::string out;
    std::string err;
};

struct CliRun {
    std::vector<std::string> args;  // after the program name
    // Called with the child's id while it runs (to send it a signal, for example).
    std::function<void(pid_t)> whileRunning;
    // Given: the child's stderr goes to this descriptor instead of being collected.
    int stderrFd = -1;
};

// Runs the program at `path` with LC_ALL=C (so numbers print with a point), waits at most
// 60 s (then kills it and reports -1).
CliResult RunProgram(const std::string& path, const CliRun& run);
