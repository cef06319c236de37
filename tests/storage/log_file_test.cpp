// Pins down log files: the layout read back by name with the HDF5 library, rows and events
// round trip, a writer killed at any moment leaves a file that opens (repaired on open) with
// every row it reported, and files that are not logs are told apart.
#include <gtest/gtest.h>
#include <hdf5.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "storage/log_file.h"

namespace fs = std::filesystem;

namespace {

// Gives a test a directory of its own and removes it with all its contents in the destructor,
// which also runs when a failed ASSERT returns from the test early.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the chosen suffix over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/qel-log-test-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(m_path); }
    fs::path operator/(const char* name) const { return m_path / name; }

private:
    fs::path m_path;
};

// The layout the log tests share; `keep` alone varies. AppendRows must be given the same number,
// since it decides there which rows bring samples along.
LogLayout TwoChannels(int keep) {
    LogLayout layout;
    layout.port = "SIM";
    layout.rate = 20000;
    layout.samplesPerBlock = 64;
    layout.input1 = 1;
    layout.input2 = 5;
    layout.every = 2.5;
    layout.keepBlocks = keep;
    layout.bandLow = 10;
    layout.bandHigh = 1000;
    // The order here fixes the index of each measure: 0 is rms and 1 is thd, both in the arrays
    // AppendRows fills and in contents.channel1 and channel2.
    layout.measures = {{"rms", "V"}, {"thd", "%"}};
    layout.startedNs = 1781596800LL * 1000000000LL;  // 2026-06-16T08:00:00Z
    return layout;
}

// Row r: values that say which row and column they are.
void AppendRows(LogWriter& writer, int from, int to, int keep) {
    // 64 matches samplesPerBlock in TwoChannels; the two have to change together.
    std::vector<double> samples(64);
    for (int r = from; r < to; ++r) {
        const double c1[2] = {r + 0.1, r + 0.2};
        const double c2[2] = {r + 0.3, r + 0.4};
        // Sample i of block r is r * 1000 + i. As i stays below 64, no two blocks share a value,
        // and a misplaced sample shows where it came from.
        for (int i = 0; i < 64; ++i) samples[i] = r * 1000 + i;
        LogRow row;
        row.time = 1781596800.0 + r;
        row.block = r;
        row.gap = r == 0 ? NAN : 0.5;
        row.channel1 = c1;
        row.channel2 = c2;
        // With keep 2, rows 0, 2 and 4 of the first five bring samples; with 0 none do, and with 1
        // each does. Testing keep > 1 first also keeps r % keep from dividing by zero.
        const bool kept = keep == 1 || (keep > 1 && r % keep == 0);
        row.samples1 = kept ? samples.data() : nullptr;
        row.samples2 = kept ? samples.data() : nullptr;
        std::string reason;
        // Append must be done with the arrays when it returns: c1 and c2 end with this pass and
        // samples is overwritten for the next row. A failure returns from this helper only, not
        // from the calling test.
        ASSERT_TRUE(writer.Append(row, reason)) << reason;
    }
}

// Reads a whole dataset of any rank as one flat run of doubles, last dimension fastest: three
// blocks of 64 samples come back as 192 values. The library converts from the stored number type.
std::vector<double> ReadDoubles(hid_t file, const char* name) {
    const hid_t set = H5Dopen2(file, name, H5P_DEFAULT);
    EXPECT_GE(set, 0) << name;
    const hid_t space = H5Dget_space(set);
    std::vector<double> values(H5Sget_simple_extent_npoints(space));
    H5Dread(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    H5Sclose(space);
    H5Dclose(set);
    return values;
}

// Reads a variable-length string attribute through its own stored type. The library allocates the
// text, so it goes back through H5free_memory after it has been copied.
std::string TextAttribute(hid_t loc, const char* object, const char* name) {
    const hid_t attr = H5Aopen_by_name(loc, object, name, H5P_DEFAULT, H5P_DEFAULT);
    const hid_t type = H5Aget_type(attr);
    char* text = nullptr;
    H5Aread(attr, type, &text);
    std::string value = text != nullptr ? text : "";
    H5free_memory(text);
    H5Tclose(type);
    H5Aclose(attr);
    return value;
}

TEST(LogFile, LayoutReadsBackByNameWithTheHdf5Library) {
    TempDir dir;
    const std::string path = dir / "log.qel";
    {
        // The inner scope destroys the writer before the file is opened below, so the checks see a
        // closed log, with `live` and `recovered` both false.
        LogWriter writer;
        std::string reason;
        ASSERT_TRUE(writer.Create(path, TwoChannels(2), reason)) << reason;
        AppendRows(writer, 0, 5, 2);
        ASSERT_TRUE(writer.AddEvent({1781596801.5, "link failure: the device went away (EIO)"}, reason));
    }
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(file, 0) << "a cleanly closed log opens without single-writer mode";
    EXPECT_EQ(TextAttribute(file, ".", "format"), "QEL log");
    EXPECT_EQ(TextAttribute(file, "log", "started"), "2026-06-16T08:00:00Z");
    EXPECT_EQ(TextAttribute(file, "log", "measures"), "rms,thd");
    EXPECT_EQ(TextAttribute(file, "log/channel1/thd", "units"), "%");
    EXPECT_EQ(TextAttribute(file, "log/gap", "units"), "s");
    EXPECT_EQ(ReadDoubles(file, "log/time"), (std::vector<double>{1781596800, 1781596801, 1781596802, 1781596803, 1781596804}));
    EXPECT_EQ(ReadDoubles(file, "log/block"), (std::vector<double>{0, 1, 2, 3, 4}));
    // Row 3 of the second measure on channel 2 was written as c2[1] = 3 + 0.4.
    EXPECT_EQ(ReadDoubles(file, "log/channel2/thd")[3], 3.4);
    // Keep every 2nd: blocks 0, 2 and 4, 64 samples each; block 2's sample 5 is 2 * 1000 + 5.
    EXPECT_EQ(ReadDoubles(file, "log/kept"), (std::vector<double>{0, 2, 4}));
    const std::vector<double> blocks = ReadDoubles(file, "log/channel1/blocks");
    ASSERT_EQ(blocks.size(), 3u * 64u);
    EXPECT_EQ(blocks[64 + 5], 2005.0);
    EXPECT_EQ(ReadDoubles(file, "log/events/time"), (std::vector<double>{1781596801.5}));
    H5Fclose(file);

    // The same file once more, now through the program's own reader.
    LogContents contents;
    std::string reason;
    ASSERT_EQ(OpenLogFile(path, contents, reason), LogOpenOutcome::Loaded) << reason;
    EXPECT_FALSE(contents.live);
    EXPECT_FALSE(contents.recovered);
    EXPECT_EQ(contents.layout.every, 2.5);
    EXPECT_EQ(contents.layout.input2, 5);
    ASSERT_EQ(contents.channel1.size(), 2u);
    // Indexed by measure, then by row: thd of row 4 is 4 + 0.2.
    EXPECT_EQ(contents.channel1[1][4], 4.2);
    EXPECT_EQ(contents.layout.measures[1].units, "%");
    // NaN is unequal to itself, so EXPECT_EQ could not check the gap of the first row.
    EXPECT_TRUE(std::isnan(contents.gap[0]));
    EXPECT_EQ(contents.keptBlocks, 3);
    ASSERT_EQ(contents.events.size(), 1u);
    EXPECT_EQ(contents.events[0].text, "link failure: the device went away (EIO)");
    std::vector<double> samples;
    // Both channels were given the same samples, so the value read back identifies the block but
    // not the channel.
    ASSERT_TRUE(ReadKeptBlock(path, 2, 2, samples, reason)) << reason;
    EXPECT_EQ(samples[63], 4063.0);  // block 4 (the third kept), sample 63
}

TEST(LogFile, AWriterStillAppendingIsReadAsItStands) {
    // Declared before the writer, so it is destroyed after it: the log is closed before its
    // directory is removed.
    TempDir dir;
    const std::string path = dir / "live.qel";
    LogWriter writer;
    std::string reason;
    ASSERT_TRUE(writer.Create(path, TwoChannels(0), reason)) << reason;
    AppendRows(writer, 0, 3, 0);
    LogContents contents;
    ASSERT_EQ(OpenLogFile(path, contents, reason), LogOpenOutcome::Loaded) << reason;
    EXPECT_TRUE(contents.live);
    EXPECT_EQ(contents.time.size(), 3u);
    AppendRows(writer, 3, 7, 0);
    // `contents` still holds the three rows of the first read. Seven and not ten are expected, so
    // opening must replace what is there instead of adding to it.
    ASSERT_EQ(OpenLogFile(path, contents, reason), LogOpenOutcome::Loaded) << reason;
    EXPECT_EQ(contents.block.size(), 7u);
}

// A child appends rows and reports each one once Append returned; the parent kills it with
// SIGKILL at a random moment. Every file must open, hold every reported row and no damaged
// row, and afterwards open in any HDF5 reader without single-writer mode.
TEST(LogFile, KilledWriterLeavesEveryReportedRow) {
    // The fixed seed repeats the same delays on each run, but where in the writer's work a kill
    // lands still depends on the machine.
    std::mt19937 random(2026);
    for (int round = 0; round < 8; ++round) {
        TempDir dir;
        const std::string path = dir / "killed.qel";
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        // Even rounds log rows alone, odd rounds store the samples of each block as well.
        const int keep = round % 2;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child leaves by _exit or by the kill. Returning would run the destructor of its copy
        // of TempDir and remove the directory the parent is about to read.
        if (child == 0) {
            close(pipeFds[0]);
            LogWriter writer;
            std::string reason;
            if (!writer.Create(path, TwoChannels(keep), reason)) _exit(2);
            // The kill is meant for a writer that is appending: a machine under load could
            // otherwise kill it while it is still laying the file out, before any row.
            const int created = -1;
            if (write(pipeFds[1], &created, sizeof created) != sizeof created) _exit(3);
            for (int r = 0;; ++r) {
                AppendRows(writer, r, r + 1, keep);
                // Rows 3, 10, 17 and so on are followed by an event, so a kill can also land while
                // an event is being written.
                if (r % 7 == 3) writer.AddEvent({1781596800.0 + r, "overrange in block " + std::to_string(r)}, reason);
                // The report follows the append, so at most one row is in the file without having
                // been reported, even if a full pipe blocks the child here.
                if (write(pipeFds[1], &r, sizeof r) != sizeof r) _exit(3);
            }
        }
        // With the parent's write end closed, the child holds the last one. Its death then ends
        // the read loop below; otherwise that loop would wait forever.
        close(pipeFds[1]);
        int created = 0;
        // Blocks until the child has laid out the file. If the child exited first, read returns 0
        // and the assertion fails.
        ASSERT_EQ(read(pipeFds[0], &created, sizeof created), static_cast<ssize_t>(sizeof created))
            << "the writer could not create the log";
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(30, 400)(random)));
        kill(child, SIGKILL);
        int status = 0;
        // kill only sends the signal. Waiting makes sure the child is gone and its descriptors are
        // closed before the file is opened.
        waitpid(child, &status, 0);
        // What the child wrote to the pipe outlives it. The last row number read, plus one, is the
        // count of reported rows, or 0 if none was.
        int reported = 0;
        int r = 0;
        while (read(pipeFds[0], &r, sizeof r) == sizeof r) reported = r + 1;
        close(pipeFds[0]);

        LogContents contents;
        std::string reason;
        ASSERT_EQ(OpenLogFile(path, contents, reason), LogOpenOutcome::Loaded) << reason;
        const long long rows = static_cast<long long>(contents.block.size());
        EXPECT_GE(rows, reported) << "round " << round;
        EXPECT_LE(rows, reported + 1);
        EXPECT_TRUE(contents.recovered);
        for (long long i = 0; i < rows; ++i) {
            ASSERT_EQ(contents.block[i], i);
            ASSERT_EQ(contents.time[i], 1781596800.0 + i);
            ASSERT_EQ(contents.channel2[1][i], i + 0.4);
        }
        // With keep 1 each surviving row must still have its block of samples, so the two counts
        // have to agree after the repair.
        EXPECT_EQ(contents.keptBlocks, keep == 1 ? rows : 0);
        // OpenLogFile above has already repaired the file in place, so the plain library must now
        // open it without any special mode.
        const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        EXPECT_GE(file, 0) << "the repaired file opens as a closed one";
        if (file >= 0) {
            EXPECT_EQ(ReadDoubles(file, "log/channel1/rms").size(), static_cast<std::size_t>(rows));
            H5Fclose(file);
        }
    }
}

TEST(LogFile, FilesThatAreNotLogsAreToldApart) {
    TempDir dir;
    std::string reason;
    LogContents contents;
    const std::string text = dir / "text.qel";
    { std::FILE* f = std::fopen(text.c_str(), "w"); std::fputs("not hdf5", f); std::fclose(f); }
    EXPECT_EQ(OpenLogFile(text, contents, reason), LogOpenOutcome::NotALog);
    const std::string plain = dir / "plain.h5";
    // A valid but empty HDF5 file: it opens, yet carries nothing that marks it as a log.
    H5Fclose(H5Fcreate(plain.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT));
    EXPECT_EQ(OpenLogFile(plain, contents, reason), LogOpenOutcome::NotALog);
    // What is no regular file is no log either: the measurement reader says why it is unusable.
    EXPECT_EQ(OpenLogFile(dir / "missing.qel", contents, reason), LogOpenOutcome::NotALog);
    EXPECT_EQ(OpenLogFile(dir / ".", contents, reason), LogOpenOutcome::NotALog);
    LogWriter writer;
    EXPECT_FALSE(writer.Create(dir / ".", TwoChannels(0), reason)) << "a directory is no log file";
}

}  // namespace
