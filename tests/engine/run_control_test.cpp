// What Start does to the record before the worker runs, and the launch and stop rules.
#include <gtest/gtest.h>

#include "run_helpers.h"

namespace {

class RunControlTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRecord(); }
    void TearDown() override { ResetRecord(); }
};

TEST_F(RunControlTest, DefaultsFillAxesClearSpectraAndStoreChannels) {
    stopRequested = 1;
    theRecord.status = 7;
    theRecord.spectrum1[1023] = 5.0;
    theRecord.spectrum2[0] = 5.0;
    RunRequest request;  // 1,024 samples, 20,000/s, first group input 1, second off, COM1
    ASSERT_EQ(PrepareRun(request), PrepareResult::Ready);

    EXPECT_EQ(stopRequested.load(), 0);
    EXPECT_EQ(theRecord.status.load(), 0);
    EXPECT_EQ(theRecord.samplesPerBlock, 1024);
    EXPECT_EQ(theRecord.rate, 20000);
    EXPECT_EQ(theRecord.channel1, 1);
    EXPECT_EQ(theRecord.channel2, 0);
    EXPECT_EQ(runPortName, "COM1");
    EXPECT_DOUBLE_EQ(theRecord.timeAxis[1], 0.00005);        // 1 / 20,000
    EXPECT_DOUBLE_EQ(theRecord.frequencyAxis[1], 19.53125);  // 20,000 / 1,024
    EXPECT_DOUBLE_EQ(theRecord.frequencyAxis[1023], 20000.0 * 1023 / 1024);
    EXPECT_EQ(theRecord.spectrum1[1023], 0.0);
    EXPECT_EQ(theRecord.spectrum2[0], 0.0);
}

TEST_F(RunControlTest, ChannelCodeSplitsIntoTheTwoSelectors) {
    // First group "3", second group "7": 3 + 256 * 3 = 771.
    RunRequest request;
    request.channelCode = 771;
    ASSERT_EQ(PrepareRun(request), PrepareResult::Ready);
    EXPECT_EQ(theRecord.channel1, 3);
    EXPECT_EQ(theRecord.channel2, 3);
}

TEST_F(RunControlTest, NoChannelWritesNothing) {
    RunRequest first;
    first.samplesPerBlock = 4096;
    first.channelCode = 2;
    first.portName = "SIM";
    ASSERT_EQ(PrepareRun(first), PrepareResult::Ready);
    const double axisBefore = theRecord.frequencyAxis[1];

    // A refused Start leaves the last run whole, its own N and rate included, and the words
    // of the run before untouched.
    stopRequested = 1;
    theRecord.status = 3;
    RunRequest none;
    none.samplesPerBlock = 256;
    none.rate = 1000;
    none.channelCode = 0;
    none.portName = "COM9";
    EXPECT_EQ(PrepareRun(none), PrepareResult::NoChannel);
    EXPECT_EQ(stopRequested.load(), 1);
    EXPECT_EQ(theRecord.status.load(), 3);
    EXPECT_EQ(theRecord.samplesPerBlock, 4096);
    EXPECT_EQ(theRecord.rate, 20000);
    EXPECT_EQ(theRecord.frequencyAxis[1], axisBefore);
    EXPECT_EQ(theRecord.channel1, 2);
    EXPECT_EQ(runPortName, "SIM");

    // Bits outside the two groups' selectors select nothing either.
    none.channelCode = 0x0808;
    EXPECT_EQ(PrepareRun(none), PrepareResult::NoChannel);
    EXPECT_EQ(theRecord.samplesPerBlock, 4096);
    stopRequested = 0;
}

TEST_F(RunControlTest, SmallerBlockLeavesTheTailOfTheAxesAlone) {
    RunRequest big;
    big.samplesPerBlock = 4096;
    ASSERT_EQ(PrepareRun(big), PrepareResult::Ready);
    RunRequest small;
    small.samplesPerBlock = 256;
    small.rate = 1000;
    ASSERT_EQ(PrepareRun(small), PrepareResult::Ready);
    EXPECT_DOUBLE_EQ(theRecord.timeAxis[255], 255 / 1000.0);
    EXPECT_DOUBLE_EQ(theRecord.timeAxis[256], 256 / 20000.0);  // from the 4,096 run
}

TEST_F(RunControlTest, BlockSizeBeyondCapacityDoesNotWritePastTheArrays) {
    // The worker refuses such a run; preparing it must stay inside the record.
    RunRequest huge;
    huge.samplesPerBlock = 4 * MAX_SAMPLES;
    EXPECT_EQ(PrepareRun(huge), PrepareResult::Ready);
    EXPECT_DOUBLE_EQ(theRecord.timeAxis[MAX_SAMPLES - 1], (MAX_SAMPLES - 1) / 20000.0);
}

TEST_F(RunControlTest, SecondLaunchWhileRunningIsRefusedAndStopOnlyRaisesTheFlag) {
    theRecord.running = 1;
    EXPECT_FALSE(LaunchRun());
    EXPECT_EQ(theRecord.running.load(), 1);
    RequestStop();
    EXPECT_EQ(stopRequested.load(), 1);
    EXPECT_EQ(theRecord.running.load(), 1);
    JoinRun();  // nothing was launched: returns at once
}

}  // namespace
