// Tables of a transform size kept between calls: the split's sines and cosines and the
// finished plans, least recently used dropped first.
#include "analysis/transform_tables.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace qel_analysis_detail {
namespace {

struct SplitEntry {
    std::size_t M = 0;
    std::shared_ptr<const std::vector<double>> table;
};

struct PlanEntry {
    int forward = 1;
    unsigned m = 0;
    std::shared_ptr<const FftPlan> plan;
};

// Most recently used first. Guarded by Mutex().
std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<SplitEntry>& Splits() {
    static std::vector<SplitEntry> entries;
    return entries;
}
std::vector<PlanEntry>& Plans() {
    static std::vector<PlanEntry> entries;
    return entries;
}

template <class Entry>
void PutFirst(std::vector<Entry>& entries, Entry entry) {
    entries.insert(entries.begin(), std::move(entry));
    if (entries.size() > kKeptSizes) entries.pop_back();
}

// The loop of PowerSpectrum's split, with the sine and cosine written down instead of used.
std::shared_ptr<const std::vector<double>> ComputeSplit(std::size_t M) {
    auto table = std::make_shared<std::vector<double>>(M);  // M/2 pairs
    double* const sc = table->data();
    const double step = 3.141592653589793 / static_cast<double>(M);
    double theta = 0.0;
    for (std::size_t i = 1; i <= M / 2; ++i) {
        theta += step;
        sc[2 * (i - 1)] = std::sin(theta);
        sc[2 * (i - 1) + 1] = std::cos(theta);
    }
    return table;
}

}  // namespace

std::shared_ptr<const std::vector<double>> SplitSinesCosines(std::size_t M) {
    if (M < 2) return nullptr;
    {
        std::lock_guard<std::mutex> lock(Mutex());
        auto& entries = Splits();
        const auto found = std::find_if(entries.begin(), entries.end(), [M](const SplitEntry& e) { return e.M == M; });
        if (found != entries.end()) {
            SplitEntry entry = *found;
            entries.erase(found);
            entries.insert(entries.begin(), entry);
            return entry.table;
        }
    }
    // Computed outside the lock: another size's caller need not wait. Two threads that miss
    // the same size at once both compute it, with the same result; the first one is kept.
    auto table = ComputeSplit(M);
    std::lock_guard<std::mutex> lock(Mutex());
    auto& entries = Splits();
    const auto found = std::find_if(entries.begin(), entries.end(), [M](const SplitEntry& e) { return e.M == M; });
    if (found != entries.end()) return found->table;
    PutFirst(entries, SplitEntry{M, table});
    return table;
}

bool KeptPlan(int direction, unsigned m, FftPlan& plan) {
    const int forward = (direction & 1) == 0;
    std::lock_guard<std::mutex> lock(Mutex());
    auto& entries = Plans();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const PlanEntry& e) { return e.forward == forward && e.m == m; });
    if (found == entries.end()) return false;
    PlanEntry entry = *found;
    entries.erase(found);
    entries.insert(entries.begin(), entry);
    plan = *entry.plan;
    return true;
}

void KeepPlan(int direction, unsigned m, const FftPlan& plan) {
    const int forward = (direction & 1) == 0;
    auto kept = std::make_shared<FftPlan>(plan);
    kept->chainCount = 0;  // every start value is in place
    std::lock_guard<std::mutex> lock(Mutex());
    auto& entries = Plans();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const PlanEntry& e) { return e.forward == forward && e.m == m; });
    if (found != entries.end()) return;
    PutFirst(entries, PlanEntry{forward, m, std::move(kept)});
}

void ForgetTransformTables() {
    std::lock_guard<std::mutex> lock(Mutex());
    Splits().clear();
    Plans().clear();
}

}  // namespace qel_analysis_detail
