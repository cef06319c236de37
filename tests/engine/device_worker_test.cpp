// The acquisition worker against a box with scripted sample words: calibration, overrange,
// dual-channel pairs, averaging, stops, a device that goes away, and runs it must refuse.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/power_spectrum.h"
#include "device/serial_port.h"
#include "engine/device_worker.h"
#include "engine/sample_calibration.h"
#include "host_wire.h"
#include "run_helpers.h"
#include "scripted_box.h"

namespace {

std::vector<std::int16_t> Constant(std::int16_t word) { return {word}; }

const HostToken* FindCommand(const std::vector<HostToken>& tokens, std::uint8_t letter) {
    for (const HostToken& t : tokens)
        if (t.kind == HostToken::Kind::Command && t.letter == letter) return &t;
    return nullptr;
}

class DeviceWorkerTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRecord(); }
    void TearDown() override { ResetRecord(); }
};

// One constant word per run; expected volts from the calibration of the group that is on:
// (v - 68) * 10 / 31144 for the first, (v + 37) * 10 / 30759 for the second.
struct WordCase {
    int channel1, channel2;
    std::int16_t word;
    double volts;
    int status;
};

TEST_F(DeviceWorkerTest, WordsBecomeVoltsOfTheirGroupAndOverrangeIsOneBit) {
    const WordCase cases[] = {
        {1, 0, 68, 0.0, STATUS_RUNNING},                      // first group's zero
        {0, 1, -37, 0.0, STATUS_RUNNING},                     // second group's zero
        {1, 0, 31212, 10.0, STATUS_RUNNING},                  // (31212 - 68) * 10 / 31144
        {0, 4, 30722, 10.0, STATUS_RUNNING},                  // (30722 + 37) * 10 / 30759
        {1, 0, 32760, 32692 * 10.0 / 31144, STATUS_RUNNING},  // the bound itself is in range
        {1, 0, -32760, -32828 * 10.0 / 31144, STATUS_RUNNING},
        {1, 0, 32761, 32693 * 10.0 / 31144, STATUS_RUNNING | STATUS_OVERRANGE},  // converted unchanged
        {0, 2, -32761, -32724 * 10.0 / 30759, STATUS_RUNNING | STATUS_OVERRANGE},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "word " << c.word << " ch1 " << c.channel1 << " ch2 " << c.channel2);
        ResetRecord();
        ScriptedBox box([&](int) { return Constant(c.word); });
        ASSERT_TRUE(box.Start());
        RunToEnd({.port = box.DevicePath(), .samples = 64, .channel1 = c.channel1, .channel2 = c.channel2});

        // Every sample out of range, yet the bit is there once: 1 + 4, not 1 + 64 * 4.
        EXPECT_EQ(theRecord.status.load(), c.status);
        EXPECT_EQ(theRecord.samplesAcquired.load(), 64);
        for (int i = 0; i < 64; ++i) ASSERT_DOUBLE_EQ(theRecord.timeSeries1[i], c.volts) << i;
        // One channel: whichever group it is from, it lands in the first series only.
        EXPECT_EQ(theRecord.timeSeries2[0], kUntouched);
        const auto tokens = SplitHostBytes(box.HostBytes());
        const HostToken* configure = FindCommand(tokens, proto::kConfigure);
        ASSERT_NE(configure, nullptr);
        EXPECT_EQ(configure->arguments[2], c.channel1 ? 1 : 2);  // mode byte
    }
}

TEST_F(DeviceWorkerTest, OnlySecondChannelLandsInFirstSeriesAndSpectrum) {
    // A period of four samples: a cosine at bin 64 / 4 = 16.
    ScriptedBox box([](int) { return std::vector<std::int16_t>{1000, -37, -1000, -37}; });
    ASSERT_TRUE(box.Start());
    RunToEnd({.port = box.DevicePath(), .samples = 64, .channel1 = 0, .channel2 = 4});

    const auto tokens = SplitHostBytes(box.HostBytes());
    const HostToken* configure = FindCommand(tokens, proto::kConfigure);
    ASSERT_NE(configure, nullptr);
    // Channel code: first group off gives 3, input 8 gives (4 - 1) << 2 = 12: 0x0F; mode 2.
    EXPECT_EQ(configure->arguments[1], 0x0F);
    EXPECT_EQ(configure->arguments[2], 2);
    EXPECT_DOUBLE_EQ(theRecord.timeSeries1[0], SecondChannelVolts(1000));
    EXPECT_DOUBLE_EQ(theRecord.timeSeries1[2], SecondChannelVolts(-1000));
    EXPECT_GT(theRecord.spectrum1[16], 0.0);
    EXPECT_EQ(theRecord.spectrum2[16], 0.0);  // as Start cleared it
    EXPECT_EQ(theRecord.timeSeries2[0], kUntouched);
}

TEST_F(DeviceWorkerTest, DualChannelReadsNPairsFirstChannelFirst) {
    // Word k of the read is k, so pair i is (2i, 2i + 1).
    ScriptedBox box([](int) {
        std::vector<std::int16_t> words(128);
        for (int k = 0; k < 128; ++k) words[k] = static_cast<std::int16_t>(k);
        return words;
    });
    ASSERT_TRUE(box.Start());
    RunToEnd({.port = box.DevicePath(), .samples = 64, .channel1 = 2, .channel2 = 3});

    const auto bytes = SettledHostBytes(box);
    const auto tokens = SplitHostBytes(bytes);
    const HostToken* configure = FindCommand(tokens, proto::kConfigure);
    ASSERT_NE(configure, nullptr);
    // Inputs 2 and 7: 1 | (2 << 2) = 0x09, mode 3, and the box is told N (64), not 2N.
    EXPECT_EQ(configure->arguments, (std::vector<std::uint8_t>{0x00, 0x09, 0x03, 0x00, 0x00, 0x00, 0x40}));
    // 2N = 128 words at four per request: 32 requests.
    EXPECT_EQ(DescribeHostBytes(bytes), "F c a s a m 0x32 ESC");
    EXPECT_EQ(theRecord.samplesAcquired.load(), 64);
    for (int i = 0; i < 64; ++i) {
        ASSERT_DOUBLE_EQ(theRecord.timeSeries1[i], FirstChannelVolts(2 * i)) << i;
        ASSERT_DOUBLE_EQ(theRecord.timeSeries2[i], SecondChannelVolts(2 * i + 1)) << i;
    }
    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING);
}

// Block b: a cosine at bin b + 1 of amplitude 1000 (b + 1) words around the first group's zero.
std::vector<std::int16_t> CosineBlock(int block) {
    std::vector<std::int16_t> words(64);
    for (int i = 0; i < 64; ++i)
        words[i] = static_cast<std::int16_t>(
            68 + std::lround(1000.0 * (block + 1) * std::cos(2 * M_PI * (block + 1) * i / 64)));
    return words;
}

TEST_F(DeviceWorkerTest, AveragingThreeBlocksGivesTheirMeanSpectrum) {
    ScriptedBox box(&CosineBlock);
    ASSERT_TRUE(box.Start());
    RunToEnd({.port = box.DevicePath(), .samples = 64, .rate = 20000, .averages = 3});

    // The mean of the three block spectra, each computed here as the worker is meant to.
    std::vector<double> mean(32, 0.0);
    for (int b = 0; b < 3; ++b) {
        std::vector<double> volts(64);
        const auto words = CosineBlock(b);
        for (int i = 0; i < 64; ++i) volts[i] = FirstChannelVolts(words[i]);
        PowerSpectrum(64, volts.data(), 20000.0 / 64);
        for (int k = 0; k < 32; ++k) mean[k] += volts[2 * k + 1] / 3;
    }
    EXPECT_EQ(theRecord.averagesDone, 3);
    EXPECT_EQ(theRecord.averagesRequested, 1);
    EXPECT_EQ(theRecord.spectrum1[0], 0.0);
    for (int k = 1; k < 32; ++k) EXPECT_NEAR(theRecord.spectrum1[k], mean[k], 1e-12 * (1 + mean[k])) << k;
    EXPECT_GT(theRecord.spectrum1[1], 0.0);
    EXPECT_GT(theRecord.spectrum1[3], 0.0);
    // The series are those of the last block.
    EXPECT_DOUBLE_EQ(theRecord.timeSeries1[0], FirstChannelVolts(CosineBlock(2)[0]));
    EXPECT_EQ(CountCommands(box.HostBytes(), proto::kSample), 3);
}

TEST_F(DeviceWorkerTest, StopDuringSamplingWaitOfBlockTwoOfFive) {
    ScriptedBox box([](int block) { return Constant(static_cast<std::int16_t>(1000 * (block + 1))); });
    box.HoldSampling({1});
    box.OnSample([](int block) {
        if (block == 1) RequestStop();
    });
    ASSERT_TRUE(box.Start());
    RunToEnd({.port = box.DevicePath(), .samples = 64, .averages = 5});

    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING | STATUS_STOPPED);
    EXPECT_EQ(theRecord.averagesDone, 1);
    EXPECT_EQ(theRecord.averagesRequested, 1);
    EXPECT_DOUBLE_EQ(theRecord.timeSeries1[0], FirstChannelVolts(1000));  // block 1 kept
    EXPECT_EQ(theRecord.samplesAcquired.load(), 64);  // and still shown and exported
    // Block 2: 'a', 's', then stop bytes only: its memory is not read and no ESC follows.
    const std::string wire = DescribeHostBytes(SettledHostBytes(box));
    EXPECT_EQ(wire.rfind("F c a s a m 0x16 ESC a s 0x", 0), 0u) << wire;
    EXPECT_EQ(wire.find("ESC", wire.find("ESC") + 1), std::string::npos) << wire;
    EXPECT_GE(box.StopBytes(), 1);
}

TEST_F(DeviceWorkerTest, StopDuringFirstMemoryReadPublishesNothing) {
    theRecord.spectrum1[5] = 7.0;  // Start clears the spectra below N; nothing may refill them
    ScriptedBox box([](int) { return Constant(500); });
    box.OnRequest([](int block, int request) {
        if (block == 0 && request == 3) RequestStop();
    });
    ASSERT_TRUE(box.Start());
    RunToEnd({.port = box.DevicePath(), .samples = 64, .averages = 2});

    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING | STATUS_STOPPED);
    EXPECT_EQ(theRecord.averagesDone, 0);
    // Requesting stops after the group during which the stop came: four groups, then ESC.
    EXPECT_EQ(DescribeHostBytes(SettledHostBytes(box)), "F c a s a m 0x4 ESC");
    EXPECT_EQ(theRecord.samplesAcquired.load(), 16);  // the count reached stays
    EXPECT_EQ(theRecord.timeSeries1[0], kUntouched);
    EXPECT_EQ(theRecord.spectrum1[5], 0.0);
}

TEST_F(DeviceWorkerTest, DeviceGoneMidReadKeepsThePreviousBlock) {
    ScriptedBox box([](int block) { return Constant(static_cast<std::int16_t>(1000 * (block + 1))); });
    box.HangUpAt(1, 5);
    ASSERT_TRUE(box.Start());
    RunToEnd({.port = box.DevicePath(), .samples = 64, .averages = 3});

    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING | STATUS_LINK_FAILED);
    EXPECT_EQ(theRecord.averagesDone, 1);
    EXPECT_EQ(theRecord.averagesRequested, 1);
    for (int i = 0; i < 64; ++i) ASSERT_DOUBLE_EQ(theRecord.timeSeries1[i], FirstChannelVolts(1000)) << i;
}

TEST_F(DeviceWorkerTest, BoxThatNeverEndsSamplingEndsTheRunAsALinkFailure) {
    // Sampling 64 samples at 20,000/s takes 3.2 ms; the box is given twice that plus 3 s.
    ScriptedBox box([](int) { return Constant(0); });
    box.HoldSampling({0});
    ASSERT_TRUE(box.Start());
    const auto start = std::chrono::steady_clock::now();
    RunToEnd({.port = box.DevicePath(), .samples = 64});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING | STATUS_LINK_FAILED);
    EXPECT_EQ(theRecord.averagesDone, 0);
    EXPECT_GE(seconds, 3.0);
    // No stop was asked for; the ESC after the failure ends the box's sampling, so that the
    // next run finds it idle.
    EXPECT_EQ(DescribeHostBytes(SettledHostBytes(box)), "F c a s ESC");
    // The port was closed: it can be opened again at once.
    CSerialPort again;
    EXPECT_EQ(again.Open(box.DevicePath(), 115200, 8), 0);
}

TEST_F(DeviceWorkerTest, MissingPortSendsNothing) {
    theRecord.averagesRequested = 7;
    RunRequest request;
    request.portName = "/dev/qel-no-such-port";
    ASSERT_EQ(PrepareRun(request), PrepareResult::Ready);
    ASSERT_TRUE(LaunchRun());
    JoinRun();
    EXPECT_EQ(theRecord.status.load(), STATUS_PORT_FAILED);
    EXPECT_EQ(theRecord.running.load(), 0);
    EXPECT_EQ(theRecord.averagesRequested, 7);  // only a run that began resets the request
}

TEST_F(DeviceWorkerTest, ParametersOutsideTheirRangesAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        int samples, rate, channel1, channel2;
    };
    const Case cases[] = {
        {"not a power of two", 100, 20000, 1, 0},
        {"below 64", 32, 20000, 1, 0},
        {"above MAX_SAMPLES", 2 * MAX_SAMPLES, 20000, 1, 0},
        {"rate 0", 64, 0, 1, 0},
        {"rate above 400,000", 64, 400001, 1, 0},
        {"no channel", 64, 20000, 0, 0},
        {"channel selector 5", 64, 20000, 5, 0},
    };
    ScriptedBox box([](int) { return Constant(0); });
    ASSERT_TRUE(box.Start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRecord();
        runPortName = box.DevicePath();
        theRecord.samplesPerBlock = c.samples;
        theRecord.rate = c.rate;
        theRecord.channel1 = c.channel1;
        theRecord.channel2 = c.channel2;
        ASSERT_TRUE(LaunchRun());
        JoinRun();
        EXPECT_EQ(theRecord.status.load(), STATUS_BAD_PARAMETERS);
        EXPECT_EQ(theRecord.running.load(), 0);
    }
    EXPECT_TRUE(box.HostBytes().empty());

    // Without a record the worker still lowers the flag of the one the program has.
    ResetRecord();
    theRecord.running = 1;
    EXPECT_EQ(DeviceWorker(nullptr), 1u);
    EXPECT_EQ(theRecord.status.load(), STATUS_BAD_PARAMETERS);
    EXPECT_EQ(theRecord.running.load(), 0);
}

// The worker sizes its buffers once, when the run starts; the block size, rate, channels and
// number of blocks it uses afterwards are its own copies. Here the record's parameters are
// rewritten while block 2 is sampled (something only Start may do, and only between runs):
// the run goes on exactly as it began, 64 samples of the first group per block.
TEST_F(DeviceWorkerTest, TheRunUsesTheParametersItStartedWith) {
#if defined(__SANITIZE_THREAD__)
    // The rewrite below breaks the record's thread contract on purpose (the box's thread writes
    // what only Start may write), and the thread sanitizer rightly reports that write itself.
    // The plain and address-sanitizer builds check what this test is about.
    GTEST_SKIP() << "writes the record against its thread contract on purpose";
#endif
    ScriptedBox box([](int) { return Constant(1068); });  // (1068 - 68) * 10 / 31144 V
    box.OnSample([](int block) {
        if (block != 1) return;
        theRecord.samplesPerBlock = 4096;  // 64 times the buffers' size
        theRecord.rate = 1000;
        theRecord.channel1 = 0;
        theRecord.channel2 = 4;
        theRecord.averagesRequested = 1000;
    });
    ASSERT_TRUE(box.Start());
    RunToEnd({.port = box.DevicePath(), .samples = 64, .averages = 3});

    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING);
    EXPECT_EQ(theRecord.averagesDone, 3);
    EXPECT_EQ(theRecord.samplesAcquired.load(), 64);
    // F (7) and c (9) once, then per block a (6), s (2), a (6), m (2), 16 requests and ESC.
    EXPECT_EQ(box.HostBytes().size(), 16u + 3u * 33u);
    EXPECT_EQ(CountCommands(box.HostBytes(), proto::kSample), 3);
    for (int i = 0; i < 64; ++i) ASSERT_DOUBLE_EQ(theRecord.timeSeries1[i], 1000 * 10.0 / 31144) << i;
    EXPECT_EQ(theRecord.timeSeries2[0], kUntouched);
}

}  // namespace
