// Export and Copy rows: exact "%lg" text, rows per kind, record snapshots, files replaced only whole.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "display/export_rows.h"
#include "engine/measurement_record.h"

namespace {

namespace fs = std::filesystem;

// The rows as one snprintf("%lg") per row would print them, the separator put in afterwards.
std::string PrintfRows(const std::vector<double>& c1, const std::vector<double>& c2,
                       const std::vector<double>* c3, char separator) {
    std::string out;
    char row[256];
    for (std::size_t i = 0; i < c2.size(); ++i) {
        if (c3) {
            std::snprintf(row, sizeof row, "%lg\t%lg\t%lg\r\n", c1[i], c2[i], (*c3)[i]);
        } else {
            std::snprintf(row, sizeof row, "%lg\t%lg\r\n", c1[i], c2[i]);
        }
        out += row;
    }
    if (separator != '.') {
        for (char& ch : out) {
            if (ch == '.') ch = separator;
        }
    }
    return out;
}

RowSnapshot ValueRows(std::vector<double> c1, std::vector<double> c2, std::vector<double> c3 = {}) {
    RowSnapshot rows;
    rows.kind = RowKind::SpectrumValues;
    rows.threeColumns = !c3.empty();
    rows.column1 = std::move(c1);
    rows.column2 = std::move(c2);
    rows.column3 = std::move(c3);
    return rows;
}

std::string Format(const RowSnapshot& rows, char separator = '.') {
    std::string out;
    AppendRows(rows, separator, out);
    return out;
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Values where a shortcut formatter is most likely to part ways with printf.
std::vector<double> AwkwardValues() {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // clang-format off
    return {0.00005, 1e-300, 123456789.0, -0.0, 0.0, 1.5e-05, inf, -inf, nan, -nan,
            std::numeric_limits<double>::denorm_min(), 2.2250738585072009e-308,
            std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
            -std::numeric_limits<double>::max(), 999999.5, 999999.4999, 9999995.0, 9.9999995e-5,
            0.0001, 0.000099999, 100000.0, 1000000.0, 0.1, 1.0 / 3.0, -2.0 / 3.0, 1e-5, 1e+15,
            1e+16, 1e+100, 1e-100, 123456.5, 123457.5, 0.5, 2.5e-7, 1e21, 4.35, -0.0001234565};
    // clang-format on
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/qel-export-test-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_dir = name;
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_dir, ec);
    }
    // Names in the directory, so a test can see that no temporary file was left behind.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path m_dir;
};

}  // namespace

TEST(ExportNumbers, AwkwardValuesMatchPrintfByteForByteInEveryColumn) {
    const std::vector<double> values = AwkwardValues();
    // Each value in each of the three columns, beside its neighbours in the list.
    std::vector<double> c1 = values, c2 = values, c3 = values;
    std::rotate(c2.begin(), c2.begin() + 1, c2.end());
    std::rotate(c3.begin(), c3.begin() + 2, c3.end());
    for (char separator : {'.', ','}) {
        EXPECT_EQ(Format(ValueRows(c1, c2, c3), separator), PrintfRows(c1, c2, &c3, separator))
            << "separator " << separator;
        EXPECT_EQ(Format(ValueRows(c1, c2), separator), PrintfRows(c1, c2, nullptr, separator));
    }
}

TEST(ExportNumbers, RandomDoublesMatchPrintfAcrossThreadSplits) {
    // Random bit patterns reach every exponent, denormals and NaN payloads; uniform values in
    // a few decades exercise the rounding at the sixth digit. Enough rows that the formatting
    // is split over threads, and a row count that does not divide evenly.
    std::mt19937_64 random(20240607);
    std::uniform_real_distribution<double> decade(-1.0, 1.0);
    const std::size_t count = 150001;
    std::vector<double> c1(count), c2(count), c3(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t bits = random();
        std::memcpy(&c1[i], &bits, sizeof bits);
        c2[i] = decade(random) * std::pow(10.0, static_cast<int>(random() % 40) - 20);
        c3[i] = std::round(decade(random) * 1e7) / 10.0;  // whole tenths: many ties at .5
    }
    EXPECT_EQ(Format(ValueRows(c1, c2, c3)), PrintfRows(c1, c2, &c3, '.'));
    EXPECT_EQ(Format(ValueRows(c1, c2, c3), ','), PrintfRows(c1, c2, &c3, ','));
}

TEST(ExportNumbers, ValuesAtRoundingAndDecadeBoundariesMatchPrintf) {
    // Decimal halves at the seventh digit (the nearest double lies just above or below them),
    // decade edges, and exact binary ties that must round to even, each with its neighbours
    // one unit in the last place away, in every decade from 1e-25 to 1e+32.
    std::vector<double> values;
    const long long mantissas[] = {1234565, 9999995, 1000005, 1000000, 9999999, 1500000, 4999995};
    for (int e = -25; e <= 32; ++e) {
        for (long long m : mantissas) {
            char text[40];
            std::snprintf(text, sizeof text, "%llde%d", m, e - 6);
            const double v = std::strtod(text, nullptr);
            for (double w : {v, std::nextafter(v, 0.0), std::nextafter(v, HUGE_VAL)}) {
                values.push_back(w);
                values.push_back(-w);
            }
        }
    }
    for (double tie :
         {123456.5, 123457.5, 617282.5, 999999.5, 100000.5, 12345.25, 1234.125, 0.0001220703125}) {
        values.push_back(tie);
        values.push_back(-tie);
    }
    std::vector<double> c2(values.rbegin(), values.rend());
    std::vector<double> c3(values.size(), 0.1);
    EXPECT_EQ(Format(ValueRows(values, c2, c3)), PrintfRows(values, c2, &c3, '.'));
}

TEST(ExportNumbers, SeparatorReplacesOnlyThePoint) {
    const double inf = std::numeric_limits<double>::infinity();
    // 0.5 -> "0,5"; 1.5e-05 keeps its exponent; 2 has no point; inf has none either.
    EXPECT_EQ(Format(ValueRows({0.5, 2.0}, {1.5e-05, -inf}), ','), "0,5\t1,5e-05\r\n2\t-inf\r\n");
    EXPECT_EQ(Format(ValueRows({0.5}, {1.5e-05}), '.'), "0.5\t1.5e-05\r\n");
}

TEST(ExportRows, AppendKeepsWhatIsThereAndPrintsOnlyCompleteRows) {
    std::string out = "head ";
    AppendRows(ValueRows({}, {}), '.', out);
    EXPECT_EQ(out, "head ");
    AppendRows(ValueRows({1.0}, {2.0}), '.', out);
    EXPECT_EQ(out, "head 1\t2\r\n");

    // A hand-made snapshot with a short column prints the rows it has in full, nothing beyond.
    EXPECT_EQ(Format(ValueRows({1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}, {7.0})), "1\t4\t7\r\n");
    EXPECT_EQ(Format(ValueRows({1.0}, {4.0, 5.0})), "1\t4\r\n");
}

TEST(ExportRows, SampleRowsCountTimeFromTheIntegerRate) {
    RowSnapshot rows;
    rows.kind = RowKind::Samples;
    rows.rate = 20000;
    rows.column2 = {0.25, -1.0, 3.0};
    // Row 1 at 20,000 samples per second is 1/20000 = 5e-05 s, which %lg puts in exponent form.
    EXPECT_EQ(Format(rows), "0\t0.25\r\n5e-05\t-1\r\n0.0001\t3\r\n");
    rows.threeColumns = true;
    rows.column3 = {1.0, 2.0, 0.5};
    EXPECT_EQ(Format(rows, ','), "0\t0,25\t1\r\n5e-05\t-1\t2\r\n0,0001\t3\t0,5\r\n");
}

TEST(ExportRows, LogarithmRowsTakeBase10LogsOfEveryColumnWithNothingAdded) {
    RowSnapshot rows = ValueRows({10.0, 1000.0}, {1e-6, 0.0}, {0.5, -1.0});
    rows.kind = RowKind::SpectrumLogarithms;
    // log10(0) = -inf and log10(-1) = nan, printed as printf prints them.
    std::vector<double> l1 = {1.0, 3.0}, l2 = {-6.0, -HUGE_VAL}, l3 = {std::log10(0.5), std::log10(-1.0)};
    EXPECT_EQ(Format(rows), PrintfRows(l1, l2, &l3, '.'));
    EXPECT_EQ(Format(rows).substr(0, 10), "1\t-6\t-0.30");
}

class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        theRecord.rate = 1000;
        theRecord.channel1 = 2;
        theRecord.channel2 = 3;
        for (int i = 0; i < 8; ++i) {
            theRecord.timeSeries1[i] = 0.5 * i;
            theRecord.timeSeries2[i] = -0.25 * i;
            theRecord.frequencyAxis[i] = 125.0 * i;  // i * rate / N with N = 8
            theRecord.spectrum1[i] = 1e-6 * (i + 1);
            theRecord.spectrum2[i] = 1e-9 * (i + 1);
        }
    }
};

TEST_F(Snapshot, SamplesCopyTheTimeSeriesWithTwoOrThreeColumns) {
    RowSnapshot both = TakeSnapshot(theRecord, RowKind::Samples, 3);
    EXPECT_TRUE(both.threeColumns);
    EXPECT_EQ(both.rate, 1000);
    EXPECT_EQ(both.column2, (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_EQ(both.column3, (std::vector<double>{0.0, -0.25, -0.5}));
    // -0.25 * 0 is -0, which %lg prints with its sign.
    EXPECT_EQ(Format(both), "0\t0\t-0\r\n0.001\t0.5\t-0.25\r\n0.002\t1\t-0.5\r\n");

    // One channel off, either one: two columns, the values from timeSeries1.
    for (auto [ch1, ch2] : {std::pair{2, 0}, std::pair{0, 3}}) {
        theRecord.channel1 = ch1;
        theRecord.channel2 = ch2;
        RowSnapshot one = TakeSnapshot(theRecord, RowKind::Samples, 2);
        EXPECT_FALSE(one.threeColumns);
        EXPECT_EQ(Format(one), "0\t0\r\n0.001\t0.5\r\n");
    }
}

TEST_F(Snapshot, SpectrumRowsStartAtBinOneAndCountHalfLessOne) {
    // 8 samples give 8/2 - 1 = 3 rows: bins 1, 2, 3.
    RowSnapshot values = TakeSnapshot(theRecord, RowKind::SpectrumValues, 8);
    EXPECT_EQ(values.Rows(), 3u);
    EXPECT_EQ(Format(values), "125\t2e-06\t2e-09\r\n250\t3e-06\t3e-09\r\n375\t4e-06\t4e-09\r\n");

    // The clipboard's logarithms of the same bins: log10(125) = 2.09691, log10(2e-6) = -5.69897.
    RowSnapshot logs = TakeSnapshot(theRecord, RowKind::SpectrumLogarithms, 8);
    EXPECT_EQ(Format(logs).substr(0, Format(logs).find('\r')), "2.09691\t-5.69897\t-8.69897");

    // 2 samples give 2/2 - 1 = 0 rows.
    EXPECT_EQ(TakeSnapshot(theRecord, RowKind::SpectrumValues, 2).Rows(), 0u);
}

TEST_F(Snapshot, CountsOutsideTheRecordAreClampedToIt) {
    EXPECT_EQ(TakeSnapshot(theRecord, RowKind::Samples, -5).Rows(), 0u);
    EXPECT_EQ(TakeSnapshot(theRecord, RowKind::SpectrumValues, 1).Rows(), 0u);
    EXPECT_EQ(TakeSnapshot(theRecord, RowKind::Samples, MAX_SAMPLES + 1).Rows(),
              static_cast<std::size_t>(MAX_SAMPLES));
    EXPECT_EQ(TakeSnapshot(theRecord, RowKind::SpectrumValues, MAX_SAMPLES + 1).Rows(),
              static_cast<std::size_t>(MAX_SAMPLES / 2 - 1));
}

using RowsFile = TempDir;

// Writes under a 64 KiB file size limit and returns the reason given (empty on success).
std::string WriteUnderFileSizeLimit(const RowSnapshot& rows, const fs::path& target) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    WriteRowsFile(rows, '.', target, error);
    return error;
}

TEST_F(RowsFile, WritesTheRowsAndReplacesAnOldFileKeepingItsPermissions) {
    const fs::path target = m_dir / "out.bin";
    WriteFile(target, "old contents that are longer than the new ones\r\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

    std::string error = "stale";
    RowSnapshot rows = ValueRows({0.5, 1e-300}, {-0.0, 123456789.0});
    ASSERT_TRUE(WriteRowsFile(rows, ',', target, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadFile(target), "0,5\t-0\r\n1e-300\t1,23457e+08\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.bin"});
}

TEST_F(RowsFile, LargeExportEqualsTheInMemoryRows) {
    // More rows than one file block, so the file is written in several formatted blocks.
    const std::size_t count = 300007;
    RowSnapshot rows;
    rows.kind = RowKind::Samples;
    rows.rate = 400000;
    rows.threeColumns = true;
    for (std::size_t i = 0; i < count; ++i) {
        rows.column2.push_back(std::sin(0.001 * i));
        rows.column3.push_back(1e-3 * std::cos(0.002 * i));
    }
    const fs::path target = m_dir / "big.txt";
    std::string error;
    ASSERT_TRUE(WriteRowsFile(rows, '.', target, error)) << error;
    EXPECT_EQ(ReadFile(target), Format(rows));
}

TEST_F(RowsFile, NoRowsGiveAnEmptyFileAndANewFileGetsTheUsualPermissions) {
    const mode_t old = ::umask(022);
    const fs::path target = m_dir / "empty.bin";
    std::string error;
    ASSERT_TRUE(WriteRowsFile(ValueRows({}, {}), '.', target, error)) << error;
    ::umask(old);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);  // 0666 less the umask 022, not mkstemp's 0600
}

TEST_F(RowsFile, ThroughASymlinkTheLinkedFileIsReplaced) {
    const fs::path real = m_dir / "real.txt";
    const fs::path link = m_dir / "link.txt";
    WriteFile(real, "old");
    fs::create_symlink(real, link);
    std::string error;
    ASSERT_TRUE(WriteRowsFile(ValueRows({1.0}, {2.0}), '.', link, error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "1\t2\r\n");
}

TEST_F(RowsFile, TargetsThatCannotBeCreatedReportTheReasonAndLeaveNothing) {
    const RowSnapshot rows = ValueRows({1.0}, {2.0});
    fs::create_directory(m_dir / "sub");
    struct Case {
        fs::path path;
        const char* reason;
    } cases[] = {
        {m_dir / "missing" / "out.txt", "No such file or directory"},
        {m_dir / "sub", "Is a directory"},
        {"", "No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(WriteRowsFile(rows, '.', c.path, error)) << c.path;
        EXPECT_EQ(error, c.reason) << c.path;
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{"sub"});
    EXPECT_TRUE(fs::is_empty(m_dir / "sub"));

    // A name below a plain file, where no file can be made, even by root.
    fs::path plain = m_dir / "plain.txt";
    WriteFile(plain, "keep");
    std::string error;
    WriteFailure failure = WriteFailure::None;
    EXPECT_FALSE(WriteRowsFile(rows, '.', plain / "out.txt", error, failure));
    EXPECT_EQ(error, "Not a directory");
    EXPECT_EQ(failure, WriteFailure::Create);
    EXPECT_EQ(ReadFile(plain), "keep");
}

TEST_F(RowsFile, WriteProtectionIsHonoured) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes through any permission bits";
    const fs::path locked = m_dir / "locked.txt";
    WriteFile(locked, "keep");
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    std::string error;
    EXPECT_FALSE(WriteRowsFile(ValueRows({1.0}, {2.0}), '.', locked, error));
    EXPECT_EQ(error, "Permission denied");
    EXPECT_EQ(ReadFile(locked), "keep");

    const fs::path closedDir = m_dir / "closed";
    fs::create_directory(closedDir);
    ASSERT_EQ(::chmod(closedDir.c_str(), 0555), 0);
    EXPECT_FALSE(WriteRowsFile(ValueRows({1.0}, {2.0}), '.', closedDir / "new.txt", error));
    EXPECT_EQ(error, "Permission denied");
    EXPECT_TRUE(fs::is_empty(closedDir));
}

TEST_F(RowsFile, AWriteThatFailsHalfwayLeavesTheOldFileAndNoTemporary) {
    const fs::path target = m_dir / "precious.txt";
    WriteFile(target, "the old export\r\n");
    std::vector<double> many(200000, 1.0 / 3.0);
    const RowSnapshot rows = ValueRows(many, many, many);
    // A file size limit makes the writes fail part way, as a full disk would. The limit is
    // set in a child process so that nothing else of this test is limited.
    EXPECT_EXIT(std::exit(WriteUnderFileSizeLimit(rows, target) == "File too large" ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(target), "the old export\r\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"precious.txt"});
}

TEST(LocaleSeparator, FollowsTheEnvironmentsNumericLocale) {
    const char* savedAll = std::getenv("LC_ALL");
    const std::string saved = savedAll ? savedAll : "";
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(LocaleDecimalSeparator(), '.');
    ::setenv("LC_ALL", "no_SUCH.locale", 1);
    EXPECT_EQ(LocaleDecimalSeparator(), '.');  // not installed: the point

    // A German locale, compiled into a private directory: the comma.
    char dir[] = "/tmp/qel-locale-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string build =
        std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    const bool built = std::system(build.c_str()) == 0;
    if (built) {
        ::setenv("LOCPATH", dir, 1);
        ::setenv("LC_ALL", "de_DE.UTF-8", 1);
        EXPECT_EQ(LocaleDecimalSeparator(), ',');
        ::unsetenv("LOCPATH");
    }
    fs::remove_all(dir);
    if (savedAll) {
        ::setenv("LC_ALL", saved.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
    if (!built) GTEST_SKIP() << "localedef cannot build de_DE here";
}
