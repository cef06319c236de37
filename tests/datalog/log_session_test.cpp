// Pins down whole logs against the simulated box over a pseudo-terminal: rows of the real
// measurements, the wire bytes of a logged block equal to those of an ordinary one-block run,
// a link that fails mid-log written as events with the gap, and Stop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "datalog/log_session.h"
#include "engine/measurement_record.h"
#include "run_helpers.h"
#include "sim/simulated_box.h"

namespace fs = std::filesystem;

namespace {

class LogSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::InstallSimulatedPort(true);
        ResetRecord();
        char pattern[] = "/tmp/qel-log-session-XXXXXX";
        m_dir = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Path(const char* name) const { return (m_dir / name).string(); }

    static RunRequest Request(int channelCode) {
        RunRequest request;
        request.samplesPerBlock = 1024;
        request.rate = 20000;
        request.channelCode = channelCode;
        request.portName = "SIM";
        return request;
    }

    static void RunUntilDone(LogSession& session) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (session.Poll() != LogState::kDone && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(session.Poll(), LogState::kDone);
    }

    fs::path m_dir;
};

TEST_F(LogSessionTest, RowsHoldTheMeasurementsOfEachBlock) {
    LogPlan plan;
    plan.limit = LogLimit::kBlocks;
    plan.blocks = 4;
    plan.keep = 2;
    // Input 1: the generator's 1 kHz sine of 1 V peak to peak around 0.5 V; input 6: DAC2 at 0 V.
    LogSession session(Request(1 | (2 << 8)), plan);
    std::string reason;
    ASSERT_TRUE(session.Begin(Path("sine.qel"), reason)) << reason;
    int reported = 0;
    session.onRow = [&](const LogRowView&) { ++reported; };
    RunUntilDone(session);
    EXPECT_EQ(session.End(), LogEnd::kFinished);
    EXPECT_EQ(reported, 4);

    LogContents log;
    ASSERT_EQ(OpenLogFile(Path("sine.qel"), log, reason), LogOpenOutcome::Loaded) << reason;
    ASSERT_EQ(log.block.size(), 4u);
    EXPECT_EQ(log.layout.input1, 1);
    EXPECT_EQ(log.layout.input2, 6);
    EXPECT_EQ(log.keptBlocks, 2);  // blocks 0 and 2
    const auto column = [&](const std::vector<std::vector<double>>& ch, const char* name) {
        for (std::size_t i = 0; i < log.layout.measures.size(); ++i)
            if (log.layout.measures[i].name == name) return ch[i];
        ADD_FAILURE() << name;
        return std::vector<double>{};
    };
    for (std::size_t r = 0; r < 4; ++r) {
        EXPECT_EQ(log.block[r], static_cast<long long>(r));
        EXPECT_NEAR(column(log.channel1, "mean")[r], 0.5, 0.01);           // DAC4 0 V + A/2
        EXPECT_NEAR(column(log.channel1, "amplitude")[r], 0.5 / std::sqrt(2.0), 0.005);  // A/2 peak, rms
        EXPECT_NEAR(column(log.channel1, "frequency")[r], 1000.0, 1.0);
        EXPECT_NEAR(column(log.channel1, "pp")[r], 1.0, 0.01);
        EXPECT_NEAR(column(log.channel2, "mean")[r], 0.0, 0.001);
        // The whole band of the sine's block holds the line: its rms within the noise.
        EXPECT_NEAR(column(log.channel1, "band_rms")[r], 0.5 / std::sqrt(2.0), 0.01);
        if (r > 0) {
            EXPECT_GT(log.time[r], log.time[r - 1]);
            EXPECT_GE(log.gap[r], 0.0);
            EXPECT_LT(log.gap[r], 5.0);
        }
    }
    ASSERT_GE(log.events.size(), 2u);
    EXPECT_EQ(log.events.front().text, "started");
    EXPECT_EQ(log.events.back().text, "finished");
}

TEST_F(LogSessionTest, ALoggedBlockSendsTheBytesOfAnOrdinaryOneBlockRun) {
    // One ordinary run first, so that the box is started and the bytes can be compared.
    RunToEnd(RunSpec{"SIM", 1024, 20000, 1, 0});
    sim::SimulatedBox* box = sim::InstalledBox();
    ASSERT_NE(box, nullptr);
    box->ClearTrace();
    RunToEnd(RunSpec{"SIM", 1024, 20000, 1, 0});
    RunToEnd(RunSpec{"SIM", 1024, 20000, 1, 0});
    const std::vector<std::uint8_t> ordinary = box->HostBytes();
    box->ClearTrace();

    LogPlan plan;
    plan.limit = LogLimit::kBlocks;
    plan.blocks = 2;
    LogSession session(Request(1), plan);
    std::string reason;
    ASSERT_TRUE(session.Begin(Path("bytes.qel"), reason)) << reason;
    RunUntilDone(session);
    EXPECT_EQ(box->HostBytes(), ordinary);
}

TEST_F(LogSessionTest, AFailedLinkIsAnEventAndTheLogResumesWithTheGap) {
    RunToEnd(RunSpec{"SIM", 64, 20000, 1, 0});  // starts the box
    sim::SimulatedBox* box = sim::InstalledBox();
    ASSERT_NE(box, nullptr);
    LogPlan plan;
    plan.retry = 0.4;
    LogSession session(Request(1), plan);
    std::string reason;
    ASSERT_TRUE(session.Begin(Path("unplug.qel"), reason)) << reason;
    long long rows = 0;
    session.onRow = [&](const LogRowView& row) {
        rows = row.block + 1;
        // After the third row the box drops the line at the 20th byte of the next block's
        // dialogue: in the middle of a run, and it then serves under a new device path that
        // "SIM" resolves to.
        if (rows == 3) box->SetFault({sim::FaultSpec::Kind::HangupAfter, 20});
        if (rows == 6) session.Stop();
    };
    RunUntilDone(session);
    EXPECT_EQ(session.End(), LogEnd::kStopped);

    LogContents log;
    ASSERT_EQ(OpenLogFile(Path("unplug.qel"), log, reason), LogOpenOutcome::Loaded) << reason;
    ASSERT_EQ(log.block.size(), 6u);
    std::vector<std::string> texts;
    for (const auto& e : log.events) texts.push_back(e.text.substr(0, e.text.find(':')));
    EXPECT_EQ(texts, (std::vector<std::string>{"started", "link failure", "reconnected", "stopped"}));
    for (std::size_t r = 0; r < 6; ++r) {
        EXPECT_EQ(log.block[r], static_cast<long long>(r)) << "no block lost or half-written";
        EXPECT_NEAR(log.channel1[0][r], 0.5, 0.01);
    }
    // The block after the failure waited for the retry.
    EXPECT_GE(log.gap[3], 0.4);
    EXPECT_GT(log.events[1].time, log.time[2]);
    EXPECT_LT(log.events[2].time, log.time[3] + 1.0);
}

TEST_F(LogSessionTest, APortThatNeverOpensEndsTheLogAtOnce) {
    RunRequest bad = Request(1);
    bad.portName = "COM255";
    LogSession missing(bad, LogPlan{});
    std::string reason;
    ASSERT_TRUE(missing.Begin(Path("missing.qel"), reason)) << reason;
    RunUntilDone(missing);
    EXPECT_EQ(missing.End(), LogEnd::kPortFailed);
    EXPECT_EQ(missing.Rows(), 0);
}

}  // namespace
