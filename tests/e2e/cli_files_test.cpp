// Pins down qel-cli's measurement files: measure --save keeps what export later writes byte
// for byte as measure's own rows, info says what a file holds (texts from the file escaped), and
// unusable files are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "file_text.h"
#include "engine/measurement_data.h"
#include "storage/measurement_file.h"

namespace {

namespace fs = std::filesystem;

// Runs the program to its end with just these arguments. Calls that measure pass --sim-fast
// themselves and so need no port.
CliResult Cli(std::vector<std::string> args) {
    CliRun run;
    run.args = std::move(args);
    return RunProgram(QEL_CLI_PATH, run);
}

class CliFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/qel-cli-files-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_dir = name;
    }
    void TearDown() override {
        std::error_code ec;
        // Emptying a folder takes write and search permission on it, so the owner's rights are put
        // back first. The error_code overloads keep a failed clean-up from throwing out of
        // TearDown.
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_dir, ec);
    }
    // Only forms the name; nothing is created.
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    fs::path m_dir;
};

TEST_F(CliFiles, ExportOfASavedRunWritesMeasuresOwnRowsForEverySetUpAndMode) {
    // First input alone, second input alone, and both. With two modes this makes six runs, whose
    // file names differ, such as "2Xtime.qel" and "X7spectrum.qel".
    const struct {
        const char* ch1;
        const char* ch2;
    } setUps[] = {{"2", "X"}, {"X", "7"}, {"1", "6"}};
    for (const auto& setUp : setUps) {
        for (const char* mode : {"time", "spectrum"}) {
            const std::string name = std::string(setUp.ch1) + setUp.ch2 + mode;
            SCOPED_TRACE(name);
            const std::string saved = Path(name + ".qel");
            const std::string rows = Path(name + ".txt");
            // A single run writes both the saved file and the rows, so any difference from the
            // export lies in saving or exporting and not in the noise of a second measurement.
            const CliResult run = Cli({"--sim-fast", "measure", "--samples", "256", "--averages", "2", "--ch1",
                                       setUp.ch1, "--ch2", setUp.ch2, "--mode", mode, "--quiet", "--save", saved,
                                       "--output", rows});
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            const CliResult exported = Cli({"export", saved, "--mode", mode});
            ASSERT_EQ(exported.exitStatus, 0) << exported.err;
            // Without this, two empty texts would pass the comparison that follows.
            EXPECT_FALSE(exported.out.empty());
            EXPECT_EQ(exported.out, ReadFile(rows));

            // The same rows to a file, and as CSV with one header row more.
            const std::string again = Path(name + "-again.txt");
            ASSERT_EQ(Cli({"export", saved, "--mode", mode, "--output", again}).exitStatus, 0);
            EXPECT_EQ(ReadFile(again), ReadFile(rows));
            const CliResult csv = Cli({"export", saved, "--mode", mode, "--format", "csv"});
            ASSERT_EQ(csv.exitStatus, 0) << csv.err;
            // Counting '\n' works for lines ending in CR LF as well.
            const auto lines = [](const std::string& t) { return std::count(t.begin(), t.end(), '\n'); };
            EXPECT_EQ(lines(csv.out), lines(exported.out) + 1);
            // rfind with position 0 tries the start of the text alone, so a result of 0 means that
            // the output begins with this column title.
            EXPECT_EQ(csv.out.rfind(std::string(mode) == "time" ? "time (s)," : "frequency (Hz),", 0), 0u);
        }
    }
}

TEST_F(CliFiles, InfoSaysWhatTheFileHolds) {
    const std::string saved = Path("m.qel");
    ASSERT_EQ(Cli({"--sim-fast", "measure", "--samples", "512", "--rate", "10000", "--ch1", "X", "--ch2", "8",
                   "--averages", "3", "--quiet", "--save", saved, "--output", Path("rows.txt")})
                  .exitStatus,
              0);
    const CliResult info = Cli({"info", saved});
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    // Each text is searched for on its own, so their order is not checked. The start time differs
    // from run to run, hence only the first two digits of its year.
    for (const char* expected : {"QEL measurement, format_version 1, written by QEL 1.0",
                                 // 512 / 10000 s
                                 "512 samples per block at 10000 samples/s (0.0512 s), input 8",
                                 "3 averaged of 3 requested; status 1 (complete)",
                                 "spectra: rectangular window, linear averaging", "port: SIM; started 20"}) {
        EXPECT_NE(info.out.find(expected), std::string::npos) << expected << "\n" << info.out;
    }
}

TEST_F(CliFiles, InfoPrintsTextsFromTheFileWithControlCharactersEscaped) {
    // Filled by hand, because a real run could not supply such a port name. The sizes match those
    // of a block: 64 samples and 64 / 2 = 32 spectrum lines.
    MeasurementData m;
    m.rate = 1000;
    m.samplesPerBlock = 64;
    m.input1 = 1;
    m.averagesDone = 1;
    m.time.assign(64, 0.0);
    m.volts1.assign(64, 0.0);
    m.frequency.assign(32, 0.0);
    m.spectrum1.assign(32, 0.0);
    // A port name that would clear the screen, forge a line and ring the bell; C1's CSI as
    // UTF-8; a backslash; and a printable non-ASCII letter, which stays.
    m.port = "\x1b[2J\nrun: forged\a \xc2\x9b" "31m \\ \xc3\xa9";
    std::string reason;
    const std::string saved = Path("crafted.qel");
    ASSERT_TRUE(SaveMeasurementFile(saved, m, reason)) << reason;
    const CliResult info = Cli({"info", saved});
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    // The backslash from the file comes out doubled, so it can't be mistaken for the start of an
    // escape. The two bytes of the C1 character are escaped one by one, while those of the letter
    // pass unchanged.
    EXPECT_NE(info.out.find("port: \\x1b[2J\\x0arun: forged\\x07 \\xc2\\x9b31m \\\\ \xc3\xa9; started"),
              std::string::npos)
        << info.out;
    // The cast matters where char is signed: the letter's byte 0xC3 would be negative and fail the
    // comparison. C1 characters pass this check, as both of their bytes are above 0x20; the search
    // above covers them.
    for (const char c : info.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
}

TEST_F(CliFiles, UnusableFilesAndOptionsAreRefusedWithTheReason) {
    const std::string text = Path("rows.qel");
    // Rows such as measure writes, under the extension of a saved measurement: the content has to
    // decide, not the name.
    std::ofstream(text) << "0\t0.5\r\n";
    const std::string empty = Path("empty.qel");
    std::ofstream(empty).close();
    const std::string fifo = Path("fifo.qel");
    // Opening a FIFO for reading normally blocks until a writer comes, and this test never
    // provides one.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Status 1 stands for a file that can't be used, 2 for options that can't. The rows with "xls"
    // and "bode" name the text file that would give 1 by itself, so their 2 shows that the options
    // are judged before the file.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"export", text}, 1, "not an HDF5 file"},
        {{"info", empty}, 1, "holds no measurement"},
        {{"info", Path("absent.qel")}, 1, "No such file or directory"},
        // Only a regular file is read, and a FIFO is refused without waiting for a writer.
        {{"info", m_dir.string()}, 1, "it is a folder, not a file"},
        {{"export", fifo}, 1, "it is not a regular file"},
        {{"export", text, "--format", "xls"}, 2, "--format must be tsv or csv"},
        {{"export", text, "--mode", "bode"}, 2, "--mode must be time or spectrum"},
        {{"--sim-fast", "measure", "--quiet", "--save", Path("no/such/dir/m.qel")}, 2, "can't write"},
        {{"--sim-fast", "measure", "--quiet", "--save", "-"}, 2, "--save needs a file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const CliResult r = Cli(c.args);
        EXPECT_EQ(r.exitStatus, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Whoever redirects stdout must not receive part of a result from a refused command.
        EXPECT_TRUE(r.out.empty());
    }
}

}  // namespace
