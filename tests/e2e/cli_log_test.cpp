// Pins down qel-cli log as a user runs it: exit statuses, SIGINT ending a log cleanly with 0,
// kill -9 leaving a file that opens with every row reported in its CSV, a box unplugged for a
// while (qel-boxsim --link --fault unplug) written as events with the gap, and export/info of
// log files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "cli_process.h"
#include "file_text.h"
#include "storage/log_file.h"

namespace fs = std::filesystem;

// POSIX leaves this declaration to the program. It has to stand outside the unnamed namespace,
// where it would name a different variable that nothing defines. The spawned box inherits the
// environment through it.
extern char** environ;

namespace {

// Shares a temporary folder, a way to run the program on its built-in simulation, and polling
// helpers with which the tests time their signals by the rows written so far.
class CliLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qel-cli-log-XXXXXX";
        m_dir = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // The option goes in front of the subcommand. `whileRunning` gets the process id while the
    // program runs, so a test can end a log that has no limit of its own.
    static CliResult Cli(std::vector<std::string> args, std::function<void(pid_t)> whileRunning = {}) {
        args.insert(args.begin(), "--sim-fast");
        return RunProgram(QEL_CLI_PATH, CliRun{args, std::move(whileRunning)});
    }

    // Rows of the CSV the log wrote beside it (the header not counted).
    static long long CsvRows(const std::string& path) {
        // Also called while the log is still being written. A row counts once its line end is
        // there, so a half-written last line is left out.
        const std::string text = ReadFile(path);
        long long lines = 0;
        for (char c : text) lines += c == '\n';
        // An empty text has no header to subtract and gives 0, not -1.
        return std::max(0LL, lines - 1);
    }

    // Tests the condition before the deadline, so it is tried at least once. Returns false after
    // the time limit, which keeps a program that makes no progress from hanging the test.
    static bool WaitFor(const std::function<bool()>& done, int seconds = 30) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    fs::path m_dir;
};

// Texts of a log come from its file: info shows their control characters escaped, so a
// crafted log can neither send commands to the terminal nor forge a line.
TEST_F(CliLogTest, InfoPrintsTextsFromTheLogWithControlCharactersEscaped) {
    LogLayout layout;
    layout.port = "\x1b[2J\nrun: forged";
    layout.rate = 1000;
    layout.samplesPerBlock = 64;
    layout.input1 = 1;
    layout.window = "hann\a";
    // One measure on one channel, so a row of this log carries a single value.
    layout.measures = {{"rms", "V"}};
    const std::string path = Path("crafted.qel");
    {
        // The writer lives in this inner block so that it is destroyed before info opens the file.
        LogWriter writer;
        std::string reason;
        ASSERT_TRUE(writer.Create(path, layout, reason)) << reason;
        const double value = 0.5;
        LogRow row;
        row.time = 1781596800.0;
        // The row points to the value instead of holding it, so `value` must still exist when
        // Append runs.
        row.channel1 = &value;
        ASSERT_TRUE(writer.Append(row, reason)) << reason;
        // ESC ] 0 ; text BEL is the sequence that sets a terminal's window title.
        ASSERT_TRUE(writer.AddEvent({1781596801.0, "gap\x1b]0;title\a"}, reason)) << reason;
    }
    const CliResult info = Cli({"info", path});
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    // The line feed in the port name must appear as \x0a, which keeps "run: forged" on the port's
    // line instead of starting a new one.
    EXPECT_NE(info.out.find("hann\\x07 window, port \\x1b[2J\\x0arun: forged\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("gap\\x1b]0;title\\x07\n"), std::string::npos) << info.out;
    // Read as unsigned, since bytes from 0x80 up would be negative where char is signed.
    for (const char c : info.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
}

TEST_F(CliLogTest, ExitStatuses) {
    // OUT and MISSING/log.qel are placeholders, replaced below by paths in this test's folder. The
    // array is therefore not const.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"log", "--blocks", "3", "--quiet", "--output", "OUT"}, 0, ""},
        {{"log", "--samples", "100", "--output", "OUT"}, 2, "--samples must be a power of two"},
        {{"log", "--blocks", "3", "--duration", "5", "--output", "OUT"}, 2, "exclude each other"},
        {{"log", "--keep-blocks", "some", "--output", "OUT"}, 2, "--keep-blocks must be"},
        {{"log", "--measures", "rms,volume", "--output", "OUT"}, 2, "unknown measurement \"volume\""},
        {{"log", "--band", "50:40", "--output", "OUT"}, 2, "the band must be"},
        {{"log", "--ch1", "X", "--output", "OUT"}, 2, "No measurement channel"},
        {{"log", "--blocks", "3"}, 2, "--output"},
        {{"log", "--port", "COM255", "--blocks", "3", "--output", "OUT"}, 3, "Can't open communication port COM255"},
        {{"log", "--blocks", "3", "--output", "MISSING/log.qel"}, 2, ""},
    };
    for (auto& c : cases) {
        // Removes what the case before wrote, so that the check for a missing file speaks about
        // this case alone.
        fs::remove(Path("out.qel"));
        for (auto& a : c.args) {
            if (a == "OUT") a = Path("out.qel");
            if (a == "MISSING/log.qel") a = Path("missing/log.qel");
        }
        const CliResult result = Cli(c.args);
        EXPECT_EQ(result.exitStatus, c.status) << c.args[1] << " " << result.err;
        // An empty text is found in any output, so those cases check the status alone.
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        if (c.status == 2) EXPECT_FALSE(fs::exists(Path("out.qel"))) << "nothing written for bad values";
        if (c.status == 3) {
            // The port that never opened leaves a log without rows.
            LogContents log;
            std::string reason;
            // The file exists although the port failed, so it is created no later than the attempt
            // to open the port, and it must be a readable log.
            ASSERT_EQ(OpenLogFile(Path("out.qel"), log, reason), LogOpenOutcome::Loaded) << reason;
            EXPECT_TRUE(log.block.empty());
        }
    }
}

TEST_F(CliLogTest, SigintEndsTheLogCleanlyWithZero) {
    const std::string out = Path("int.qel");
    const CliResult result = Cli({"log", "--quiet", "--measures", "rms,thd", "--output", out, "--csv", Path("int.csv")},
                                 [&](pid_t pid) {
                                     // The result is not used: even after a time-out the signal
                                     // has to go out, since this log has no limit and would not
                                     // end by itself.
                                     WaitFor([&] { return CsvRows(Path("int.csv")) >= 3; });
                                     kill(pid, SIGINT);
                                 });
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    LogContents log;
    std::string reason;
    ASSERT_EQ(OpenLogFile(out, log, reason), LogOpenOutcome::Loaded) << reason;
    EXPECT_FALSE(log.recovered) << "closed cleanly";
    // After an orderly end, both files must hold the same number of rows. A killed log may be
    // ahead of its CSV.
    EXPECT_EQ(static_cast<long long>(log.block.size()), CsvRows(Path("int.csv")));
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back().text, "stopped");

    // export --log: the rows with a header, CSV and TSV.
    const CliResult csv = RunProgram(QEL_CLI_PATH, CliRun{{"export", out, "--log", "--format", "csv"}});
    EXPECT_EQ(csv.exitStatus, 0);
    // Takes the first line with its line end. Without any line end, npos + 1 wraps to 0 and the
    // text compared is empty, which fails as it should.
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n') + 1), "time (s),block,gap (s),channel1/rms (V),channel1/thd (%)\r\n");
    EXPECT_EQ(csv.out, ReadFile(Path("int.csv"))) << "export writes what the log wrote beside it";
    // Without --format the export is tab-separated.
    const CliResult tsv = RunProgram(QEL_CLI_PATH, CliRun{{"export", out, "--log"}});
    EXPECT_EQ(tsv.out.substr(0, tsv.out.find('\n') + 1), "time (s)\tblock\tgap (s)\tchannel1/rms (V)\tchannel1/thd (%)\r\n");
    const CliResult info = RunProgram(QEL_CLI_PATH, CliRun{{"info", out}});
    EXPECT_EQ(info.exitStatus, 0);
    EXPECT_NE(info.out.find("QEL log"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("measures: rms, thd"), std::string::npos) << info.out;
}

TEST_F(CliLogTest, KilledLogsOpenWithEveryReportedRow) {
    // The fixed seed makes the delays repeat from one run of the test to the next.
    std::mt19937 random(23);
    for (int round = 0; round < 4; ++round) {
        const std::string out = Path("k" + std::to_string(round) + ".qel");
        const std::string csv = Path("k" + std::to_string(round) + ".csv");
        long long reported = 0;
        // Rounds 0 and 2 keep no blocks, rounds 1 and 3 keep all, so both forms of the file are
        // cut off twice.
        const CliResult result =
            Cli({"log", "--quiet", "--samples", "256", "--keep-blocks", round % 2 ? "all" : "none", "--output", out,
                 "--csv", csv},
                [&](pid_t pid) {
                    // Waits for one complete row, so that there is something to lose. The random 0
                    // to 700 ms that follow move the kill to different points of the writing.
                    WaitFor([&] { return CsvRows(csv) >= 1; });
                    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 700)(random)));
                    kill(pid, SIGKILL);
                });
        // SIGKILL can't be caught, so the program gets no chance to close its file: 128 + 9 = 137.
        EXPECT_EQ(result.exitStatus, 128 + SIGKILL);
        // Rows reach the CSV only once they are on disk in the log.
        reported = CsvRows(csv);
        LogContents log;
        std::string reason;
        ASSERT_EQ(OpenLogFile(out, log, reason), LogOpenOutcome::Loaded) << reason;
        // More rows than reported are fine: the kill may fall between the write to the log and the
        // one to the CSV. Fewer would mean that a reported row was lost.
        EXPECT_GE(static_cast<long long>(log.block.size()), reported) << "round " << round;
        const CliResult info = RunProgram(QEL_CLI_PATH, CliRun{{"info", out}});
        EXPECT_EQ(info.exitStatus, 0) << info.err;
    }
}

TEST_F(CliLogTest, AnUnpluggedBoxIsAnEventAndTheLogResumesUnderTheSameName) {
    const std::string link = Path("box");
    const std::string boxOut = Path("box.out");
    // The box hangs up 1.5 s after it starts and is back under its link 2 s later.
    pid_t box = 0;
    {
        std::vector<std::string> args{QEL_BOXSIM_PATH, "--fast", "--link", link, "--fault", "unplug:1.5:2"};
        std::vector<char*> argv;
        // The pointers lead into the strings of `args`, which must stay alive and unchanged until
        // the spawn. The list has to end with a null pointer.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Sends the box's output to a file, which keeps it out of the test's own.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, boxOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(posix_spawn(&box, args[0].c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    // The link shows that the box is up. A log started earlier might find no port to open.
    ASSERT_TRUE(WaitFor([&] { return fs::is_symlink(link); }));
    const std::string out = Path("unplug.qel");
    // The 5 s cover the whole story: the box goes at 1.5 s and is back at 3.5 s, counted from its
    // own start, which leaves time for rows after the return.
    const CliResult result =
        Cli({"log", "--port", link, "--samples", "256", "--duration", "5", "--retry", "0.5", "--output", out});
    kill(box, SIGINT);
    int status = 0;
    // Waits until the box has really ended. This collects the child process, and the check of the
    // link at the end depends on it.
    waitpid(box, &status, 0);
    // A link lost and found again still ends with 0, unlike a port that never opened, which gives
    // 3.
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("link failure"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("reconnected"), std::string::npos) << result.err;

    LogContents log;
    std::string reason;
    ASSERT_EQ(OpenLogFile(out, log, reason), LogOpenOutcome::Loaded) << reason;
    std::vector<std::string> texts;
    // Keeps the part before the first colon, as the rest may vary. A text without a colon stays
    // whole, because find then returns npos.
    for (const auto& e : log.events) texts.push_back(e.text.substr(0, e.text.find(':')));
    EXPECT_EQ(texts, (std::vector<std::string>{"started", "link failure", "reconnected", "finished"}));
    double longest = 0;
    for (std::size_t r = 0; r < log.block.size(); ++r) {
        EXPECT_EQ(log.block[r], static_cast<long long>(r)) << "every row whole, none skipped";
        // Row 0 is left out, since no earlier row exists to measure a gap from.
        if (r > 0) longest = std::max(longest, log.gap[r]);
    }
    // Away for 2 s: the gap is at least that, and within one retry and a block more.
    EXPECT_GE(longest, 1.9);
    // 2 s away plus up to 0.5 s until the next attempt make 2.5 s, which leaves 1 s for reopening
    // the port and for a block. The lower limit allows 0.1 s of inaccuracy.
    EXPECT_LT(longest, 3.5);
    EXPECT_FALSE(fs::exists(link)) << "the box removes its link when it ends";
}

}  // namespace
