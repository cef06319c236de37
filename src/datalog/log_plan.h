#pragma once
// A log's plan: how often a block is taken, when the log ends, what is measured and kept;
// and the arithmetic of its schedule (pure functions).
#include <string>
#include <vector>

#include "datalog/log_measures.h"

enum class LogLimit { kUntilStop, kTime, kBlocks };

struct LogPlan {
    double every = 0.0;  // s from one block's start to the next; 0 = every block, back to back
    LogLimit limit = LogLimit::kUntilStop;
    double duration = 0.0;  // s, with kTime: no block starts this long after the log began or later
    long long blocks = 0;   // with kBlocks: the log ends after this many rows
    std::vector<LogMeasure> measures = AllLogMeasures();
    LogBand band;
    int keep = 0;  // raw blocks kept: 0 none, 1 all, k every k-th (blocks 0, k, 2k, ...)
    double retry = 3.0;  // s between attempts to open the port again after a link failure
};

// Checks the plan's numbers; false with the reason.
bool CheckLogPlan(const LogPlan& plan, std::string& reason);

// The slot after `slot` (slot j is due `j * every` s after the log began) that is not yet
// past `sinceStart`: slots missed while a block took longer than `every` are skipped instead
// of being caught up in a burst. With every = 0 the next block is due at once (slot + 1).
long long NextLogSlot(long long slot, double sinceStart, double every);

// Whether a block due `dueSinceStart` s after the log began may still start, `rows` blocks
// having been written.
bool LogMayStart(const LogPlan& plan, double dueSinceStart, long long rows);

// Whether block `index` (0 first) keeps its raw samples.
bool LogKeepsBlock(int keep, long long index);
