// The status bar's progress of a run: sampling and read-back time of a block, the phase and its
// percentage, the time left in the whole run, and the text that says it.
#include "engine/run_progress.h"

#include <gtest/gtest.h>

using namespace run_progress;

TEST(RunProgress, BlockTimesCountSamplingAndTheLineBytes) {
    // Sampling N / rate. Read-back: N words (2N with two channels) in requests of 4 words, each
    // request 1 byte out and 8 back, 11 bits per byte at 115,200 baud.
    EXPECT_DOUBLE_EQ(SamplingSeconds(1048576, 8000), 131.072);
    EXPECT_DOUBLE_EQ(SamplingSeconds(1024, 0), 0.0);
    EXPECT_DOUBLE_EQ(ReadBackSeconds(1024, false), 0.22);      // 256 * 9 * 11 / 115200
    EXPECT_DOUBLE_EQ(ReadBackSeconds(1024, true), 0.44);       // 512 * 9 * 11 / 115200
    EXPECT_DOUBLE_EQ(ReadBackSeconds(8192, false), 1.76);      // 2048 * 9 * 11 / 115200
    EXPECT_DOUBLE_EQ(ReadBackSeconds(1048576, true), 450.56);  // 524288 * 9 * 11 / 115200
}

TEST(RunProgress, TextSaysBlockPhaseAndTimeLeft) {
    struct Case {
        Input in;
        const char* text;
    } const cases[] = {
        // N 8192 at 1000/s: 8.192 s sampling + 1.76 s read-back = 9.952 s a block. 3.7 s into
        // block 3 (45 % of its sampling): 6.252 s of it left and 7 more blocks, 69.664 s: 75.9 s.
        {{2, 10, 8192, 1000, false, 0, 3.7}, "Block 3 of 10 \u00B7 sampling 45 % \u00B7 1 min 16 s left"},
        // 4916 of 8192 read back (60 %): 0.4 * 1.76 = 0.704 s of the block left, plus 69.664 s.
        {{2, 10, 8192, 1000, false, 4916, 9.0}, "Block 3 of 10 \u00B7 reading 60 % \u00B7 1 min 11 s left"},
        // The long block: N 1,048,576 at 8000/s with two channels, 131.072 + 450.56 s a block.
        // 25 s into block 15 of 20 the box still samples (19 %), not "0 %": 556.632 s of this
        // block and 5 * 581.632 s after it, 3464.8 s.
        {{14, 20, 1048576, 8000, true, 0, 25.0},
         "Block 15 of 20 \u00B7 sampling 19 % \u00B7 57 min 45 s left"},
        // Sampling longer than expected (a slow box): held at 100 %, the read-back still to come.
        {{0, 1, 1024, 1000, false, 0, 5.0}, "Block 1 of 1 \u00B7 sampling 100 % \u00B7 1 s left"},
        // Continuous: no end to count to. Half of 1024 / 20000 s.
        {{16, 0, 1024, 20000, false, 0, 0.0256}, "Block 17 \u00B7 sampling 50 %"},
        // A finished count never shows a block past the last.
        {{10, 10, 1024, 1000, false, 1024, 0.0}, "Block 10 of 10 \u00B7 reading 100 % \u00B7 0 s left"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(Estimate(c.in)), c.text) << c.text;
}

TEST(RunProgress, RunFractionCoversTheWholeRun) {
    // Block 3 of 10, 3.7 s of 9.952: (2 * 9.952 + 3.7) / 99.52.
    EXPECT_NEAR(Estimate({2, 10, 8192, 1000, false, 0, 3.7}).runFraction, 23.604 / 99.52, 1e-12);
    // Continuous: the fraction of the block, half of its sampling (0.0512 s) of 0.0512 + 0.22 s.
    EXPECT_NEAR(Estimate({5, 0, 1024, 20000, false, 0, 0.0256}).runFraction, 0.0256 / 0.2712, 1e-12);
    EXPECT_DOUBLE_EQ(Estimate({10, 10, 1024, 1000, false, 1024, 0}).runFraction, 1.0);
}

TEST(RunProgress, DurationsRoundUpToWholeSeconds) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0 s"},          {-3, "0 s"},        {0.2, "1 s"},           {45, "45 s"},
                 {59.2, "1 min 0 s"}, {80, "1 min 20 s"}, {3599.5, "1 h 00 min"}, {7500, "2 h 05 min"}};
    for (const auto& c : cases) EXPECT_EQ(Duration(c.seconds), c.text) << c.seconds;
}
