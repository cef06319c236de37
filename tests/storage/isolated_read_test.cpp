// Pins down the reading children of sweep and log files: a fault of the HDF5 library while it
// reads one (a crash, an abort, an endless loop) ends the child and gives a refusal with its
// reason, never the end of the program; the same files read back whole once nothing goes
// wrong; and a result a child wrote badly (cut short, a length that runs past it) is refused
// before anything is allocated for it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/isolated_read.h"
#include "storage/log_file.h"
#include "storage/measurement_file.h"
#include "storage/reader_process.h"
#include "storage/response_file.h"

namespace fs = std::filesystem;

namespace {

class IsolatedRead : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qel-isolated-read-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        ResponseFileData sweep;
        sweep.start = 100;
        sweep.stop = 1000;
        sweep.points = 3;
        sweep.port = "SIM";
        sweep.frequency = {100, 316.2, 1000};
        sweep.gainDb = {0, -3, -20};
        sweep.phaseDeg = {-5, -45, -84};
        sweep.groupDelay = {1e-4, 2e-4, 3e-5};
        sweep.hRe = {1, 0.5, 0.01};
        sweep.hIm = {-0.1, -0.5, -0.1};
        sweep.snrDb = {60, 58, 40};
        sweep.referenceAmplitude = {1, 1, 1};
        sweep.responseAmplitude = {1, 0.707, 0.1};
        sweep.flags = {0, 0, 2};
        std::string reason;
        ASSERT_TRUE(SaveResponseFile(Path("sweep.qel"), sweep, reason)) << reason;
        m_sweep = sweep;

        LogLayout layout;
        layout.port = "SIM";
        layout.rate = 20000;
        layout.samplesPerBlock = 64;
        layout.input1 = 1;
        layout.keepBlocks = 1;
        layout.measures = {{"rms", "V"}};
        layout.startedNs = 1781596800LL * 1000000000LL;
        LogWriter writer;
        ASSERT_TRUE(writer.Create(Path("log.qel"), layout, reason)) << reason;
        std::vector<double> samples(64, 0.25);
        for (int r = 0; r < 3; ++r) {
            const double rms = 0.5 + r;
            LogRow row;
            row.time = 1781596800.0 + r;
            row.block = r;
            row.gap = r == 0 ? std::nan("") : 0.1;
            row.channel1 = &rms;
            row.samples1 = samples.data();
            ASSERT_TRUE(writer.Append(row, reason)) << reason;
        }
        ASSERT_TRUE(writer.AddEvent({1781596801.5, "link failure: none, a test"}, reason)) << reason;
        writer.Close();
    }
    void TearDown() override {
        ::unsetenv("QEL_TEST_READER_FAULT");
        MeasurementReaderLimits() = ChildLimits{};
        fs::remove_all(m_dir);
    }
    std::string Path(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
    ResponseFileData m_sweep;
};

TEST_F(IsolatedRead, FaultsOfTheLibraryEndOnlyTheChild) {
    MeasurementReaderLimits().timeoutMs = 1500;
    // Each reader under a fault; the endless loop once (it costs the time limit).
    const struct {
        const char* fault;
        const char* reader;
    } cases[] = {{"crash", "sweep"}, {"crash", "is sweep"}, {"crash", "log"},  {"crash", "kept block"},
                 {"abort", "sweep"}, {"abort", "log"},      {"loop", "log"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " reading the " + c.reader);
        ASSERT_EQ(::setenv("QEL_TEST_READER_FAULT", c.fault, 1), 0);
        std::string reason;
        if (std::strcmp(c.reader, "sweep") == 0) {
            ResponseFileData data;
            data.port = "untouched";
            EXPECT_FALSE(OpenResponseFile(Path("sweep.qel"), data, reason));
            EXPECT_EQ(reason, kLibraryStoppedReason);
            EXPECT_EQ(data.port, "untouched");
        } else if (std::strcmp(c.reader, "is sweep") == 0) {
            EXPECT_FALSE(IsResponseFile(Path("sweep.qel")));
        } else if (std::strcmp(c.reader, "log") == 0) {
            LogContents log;
            EXPECT_EQ(OpenLogFile(Path("log.qel"), log, reason), LogOpenOutcome::Failed);
            EXPECT_EQ(reason, Path("log.qel") + ": " + kLibraryStoppedReason);
        } else {
            std::vector<double> samples;
            EXPECT_FALSE(ReadKeptBlock(Path("log.qel"), 1, 0, samples, reason));
            EXPECT_EQ(reason, Path("log.qel") + ": " + kLibraryStoppedReason);
        }
    }
    ::unsetenv("QEL_TEST_READER_FAULT");

    // Nothing goes wrong: everything reads back whole through the child.
    std::string reason;
    EXPECT_TRUE(IsResponseFile(Path("sweep.qel")));
    EXPECT_FALSE(IsResponseFile(Path("log.qel")));
    ResponseFileData sweep;
    ASSERT_TRUE(OpenResponseFile(Path("sweep.qel"), sweep, reason)) << reason;
    EXPECT_EQ(sweep.frequency, m_sweep.frequency);
    EXPECT_EQ(sweep.hIm, m_sweep.hIm);
    EXPECT_EQ(sweep.responseAmplitude, m_sweep.responseAmplitude);
    EXPECT_EQ(sweep.flags, m_sweep.flags);
    EXPECT_EQ(sweep.port, "SIM");
    EXPECT_EQ(sweep.stop, 1000);

    LogContents log;
    ASSERT_EQ(OpenLogFile(Path("log.qel"), log, reason), LogOpenOutcome::Loaded) << reason;
    ASSERT_EQ(log.time.size(), 3u);
    EXPECT_EQ(log.block, (std::vector<long long>{0, 1, 2}));
    EXPECT_TRUE(std::isnan(log.gap[0]));
    ASSERT_EQ(log.channel1.size(), 1u);
    EXPECT_EQ(log.channel1[0], (std::vector<double>{0.5, 1.5, 2.5}));
    EXPECT_TRUE(log.channel2.empty());
    ASSERT_EQ(log.layout.measures.size(), 1u);
    EXPECT_EQ(log.layout.measures[0].units, "V");
    EXPECT_EQ(log.layout.startedNs, 1781596800LL * 1000000000LL);
    EXPECT_EQ(log.keptBlocks, 3);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].text, "link failure: none, a test");
    std::vector<double> samples;
    ASSERT_TRUE(ReadKeptBlock(Path("log.qel"), 1, 2, samples, reason)) << reason;
    EXPECT_EQ(samples, std::vector<double>(64, 0.25));
    // And a sweep file is no log, a log no sweep: each says so.
    EXPECT_EQ(OpenLogFile(Path("sweep.qel"), log, reason), LogOpenOutcome::NotALog);
    EXPECT_FALSE(OpenResponseFile(Path("log.qel"), sweep, reason));
    EXPECT_FALSE(reason.empty());
}

// A result as a child might write it badly: every cut of a good one, and lengths that claim
// more than follows. The reader stops at the first thing that does not fit.
TEST(ResultBytes, ACutOrOverlongResultIsRefusedBeforeAnythingIsAllocated) {
    std::vector<std::uint8_t> area(256);
    ResultWriter out(area.data(), area.size());
    out.Text("rms");
    out.Doubles({1.0, 2.0, 3.0});
    out.Int(-7);
    ASSERT_TRUE(out.ok());
    const std::size_t whole = out.used();
    for (std::size_t cut = 0; cut <= whole; ++cut) {
        ResultReader in(area.data(), cut);
        const std::string text = in.Text();
        const std::vector<double> values = in.Doubles();
        const long long last = in.Int();
        EXPECT_EQ(in.ok(), cut == whole) << cut;
        if (cut == whole) {
            EXPECT_EQ(text, "rms");
            EXPECT_EQ(values, (std::vector<double>{1.0, 2.0, 3.0}));
            EXPECT_EQ(last, -7);
        }
    }
    for (const std::uint64_t claimed : {std::uint64_t{4}, std::uint64_t{1} << 40, ~std::uint64_t{0}}) {
        std::uint8_t bytes[24] = {};
        std::memcpy(bytes, &claimed, 8);
        ResultReader doubles(bytes, sizeof bytes);
        EXPECT_TRUE(doubles.Doubles().empty());
        EXPECT_FALSE(doubles.ok()) << claimed;
        ResultReader text(bytes, sizeof bytes);
        EXPECT_TRUE(text.Text().empty() || claimed <= 16);
        EXPECT_EQ(text.ok(), claimed <= 16) << claimed;
    }
    // A writer out of room says so, and writes nothing past its end.
    std::uint8_t small[12] = {};
    ResultWriter full(small, sizeof small);
    full.Doubles({1.0, 2.0});
    EXPECT_FALSE(full.ok());
}

}  // namespace
