// Pins down a log's schedule arithmetic: the next slot of a fixed grid (missed slots skipped,
// not caught up), when the plan lets a block start, which blocks keep their samples, and the
// parsing of the measure list and the band.
#include <gtest/gtest.h>

#include <cmath>

#include "datalog/log_plan.h"

namespace {

TEST(LogPlan, NextSlotKeepsTheGridAndSkipsMissedSlots) {
    struct Case {
        long long slot;
        double sinceStart;
        double every;
        long long next;
    } cases[] = {
        {0, 0.2, 5.0, 1},     // block 0 took 0.2 s: slot 1 at 5 s
        {1, 5.3, 5.0, 2},     // on time: the next slot
        {2, 17.5, 5.0, 4},    // block in slot 2 (10 s) ended at 17.5 s: slot 3 (15 s) is past, 4 (20 s)
        {4, 20.0, 5.0, 5},    // exactly on a slot boundary: that slot has begun, take the next
        {7, 3.0, 0.0, 8},     // every block: always the next, due at once
        {0, 1e-9, 1e-3, 1},   // a tiny interval still moves on by one
    };
    for (const Case& c : cases) EXPECT_EQ(NextLogSlot(c.slot, c.sinceStart, c.every), c.next) << c.slot << " " << c.sinceStart;
}

TEST(LogPlan, LimitsDecideWhetherABlockMayStart) {
    LogPlan time;
    time.limit = LogLimit::kTime;
    time.duration = 60;
    EXPECT_TRUE(LogMayStart(time, 59.9, 1000));
    EXPECT_FALSE(LogMayStart(time, 60.0, 0)) << "a block due at the end of the duration is not taken";
    LogPlan blocks;
    blocks.limit = LogLimit::kBlocks;
    blocks.blocks = 3;
    EXPECT_TRUE(LogMayStart(blocks, 1e6, 2));
    EXPECT_FALSE(LogMayStart(blocks, 0, 3));
    LogPlan forever;
    EXPECT_TRUE(LogMayStart(forever, 1e9, 1LL << 40));
    // Every 10 s for 60 s starting at slot 0: slots 0..5 start, six blocks.
    long long slot = 0;
    int started = 0;
    LogPlan sixty = time;
    sixty.every = 10;
    while (LogMayStart(sixty, slot * sixty.every, started)) {
        ++started;
        slot = NextLogSlot(slot, slot * sixty.every + 0.5, sixty.every);
    }
    EXPECT_EQ(started, 6);
}

TEST(LogPlan, KeptBlocksAndCheckedNumbers) {
    EXPECT_FALSE(LogKeepsBlock(0, 0));
    EXPECT_TRUE(LogKeepsBlock(1, 17));
    EXPECT_TRUE(LogKeepsBlock(3, 0));
    EXPECT_FALSE(LogKeepsBlock(3, 4));
    EXPECT_TRUE(LogKeepsBlock(3, 6));
    std::string reason;
    LogPlan plan;
    EXPECT_TRUE(CheckLogPlan(plan, reason));
    plan.limit = LogLimit::kTime;
    EXPECT_FALSE(CheckLogPlan(plan, reason)) << "a time limit of 0 s";
    plan.limit = LogLimit::kBlocks;
    plan.blocks = 0;
    EXPECT_FALSE(CheckLogPlan(plan, reason));
    plan = LogPlan{};
    plan.every = -1;
    EXPECT_FALSE(CheckLogPlan(plan, reason));
}

TEST(LogPlan, MeasureListsAndBands) {
    std::vector<LogMeasure> measures;
    std::string reason;
    ASSERT_TRUE(ParseLogMeasures("thd,rms,band_rms", measures, reason));
    EXPECT_EQ(measures, (std::vector<LogMeasure>{LogMeasure::kThd, LogMeasure::kRms, LogMeasure::kBandRms}));
    ASSERT_TRUE(ParseLogMeasures("all", measures, reason));
    EXPECT_EQ(measures.size(), 10u);
    EXPECT_FALSE(ParseLogMeasures("rms,rms", measures, reason));
    EXPECT_FALSE(ParseLogMeasures("rms,", measures, reason));
    EXPECT_FALSE(ParseLogMeasures("volume", measures, reason));
    EXPECT_NE(reason.find("band_rms"), std::string::npos) << "the refusal lists the names";
    LogBand band;
    ASSERT_TRUE(ParseLogBand("45:55.5", band, reason));
    EXPECT_EQ(band.low, 45.0);
    EXPECT_EQ(band.high, 55.5);
    EXPECT_FALSE(ParseLogBand("55:45", band, reason));
    EXPECT_FALSE(ParseLogBand("-1:45", band, reason));
    EXPECT_FALSE(ParseLogBand("45", band, reason));
}

TEST(LogPlan, BandRmsOfAWhiteSpectrumIsItsDensityTimesTheBand) {
    // A flat density of 1e-6 V²/Hz: 64 bins of 100 Hz (n = 128 at 12,800/s). Band 1000..2000 Hz
    // takes bins 10..20, eleven bins: sqrt(11 * 100 * 1e-6) V.
    std::vector<double> samples(128, 0.0);
    std::vector<double> spectrum(64, 1e-6);
    double out = 0;
    MeasureLogBlock(128, samples.data(), spectrum.data(), 12800, LogBand{1000, 2000}, {LogMeasure::kBandRms}, &out);
    EXPECT_DOUBLE_EQ(out, std::sqrt(11 * 100 * 1e-6));
}

}  // namespace
