/*
 * Checks a log's plan and answers its scheduling questions from the arguments alone, keeping no
 * state between calls.
 */
#include "datalog/log_plan.h"

#include <cmath>

bool CheckLogPlan(const LogPlan& plan, std::string& reason) {
    // isfinite is needed because a NaN would pass both comparisons.
    if (!std::isfinite(plan.every) || plan.every < 0 || plan.every > 31.0 * 24 * 3600) {
        reason = "the interval must be from 0 to 31 days";
        return false;
    }
    if (plan.limit == LogLimit::kTime && (!std::isfinite(plan.duration) || plan.duration <= 0)) {
        reason = "the duration must be more than 0 s";
        return false;
    }
    if (plan.limit == LogLimit::kBlocks && plan.blocks < 1) {
        reason = "the number of blocks must be at least 1";
        return false;
    }
    if (plan.measures.empty()) {
        reason = "no measurement chosen";
        return false;
    }
    if (plan.keep < 0) {
        reason = "blocks are kept none, all or every k-th";
        return false;
    }
    return true;
}

long long NextLogSlot(long long slot, double sinceStart, double every) {
    if (every <= 0) return slot + 1;
    // With every = 10, slot 2 and 37 s gone, ceil(3.7) = 4, so slot 3 is skipped. At 12 s the
    // result is 2, which is not past the slot, so 3 follows.
    const double due = std::ceil(sinceStart / every);
    // Beyond 2^53 slots the arithmetic would be meaningless; a log never gets there.
    const long long reached = due > 9e15 ? slot + 1 : static_cast<long long>(due);
    return reached > slot ? reached : slot + 1;
}

bool LogMayStart(const LogPlan& plan, double dueSinceStart, long long rows) {
    switch (plan.limit) {
        case LogLimit::kUntilStop: return true;
        // Strictly less: with a duration of 60 s and a block every 20 s, blocks start at 0, 20 and
        // 40 s but not at 60 s.
        case LogLimit::kTime: return dueSinceStart < plan.duration;
        case LogLimit::kBlocks: return rows < plan.blocks;
    }
    return false;
}

bool LogKeepsBlock(int keep, long long index) { return keep == 1 || (keep > 1 && index % keep == 0); }
