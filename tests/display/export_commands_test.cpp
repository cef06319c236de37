// Export and Copy of the measurement view: gates and messages, the save dialog, the rows in each display mode
// and channel setup (file values, clipboard logarithms, trailing space), the limits, the decimal separator,
// the record's locks, and failures that report the path and reason and leave an existing file as it was.
#include "display/gui/export_commands.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "display/gui/qel_view.h"
#include "display/shown_measurement.h"
#include "engine/measurement_record.h"
#include "file_text.h"
#include "platform/ui_hooks.h"

namespace {

namespace fs = std::filesystem;

QApplication& App() {
    static int argc = 1;
    static char name[] = "export_commands_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's clean-up at exit would run after parts of Qt are gone.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A published block of n samples: values with decimals, small magnitudes and signs, so that
// every kind of "%lg" text appears; spectra with bin 0 cleared as the worker leaves it.
void FillRecord(int n, int channel1, int channel2, int rate = 20000) {
    theRecord.rate = rate;
    theRecord.samplesPerBlock = n;
    theRecord.channel1 = channel1;
    theRecord.channel2 = channel2;
    for (int i = 0; i < n; ++i) {
        theRecord.timeAxis[i] = double(i) / rate;
        theRecord.frequencyAxis[i] = double(i) * rate / n;
    }
    {
        CSingleLock lock(&seriesLock, true);
        for (int i = 0; i < n; ++i) {
            theRecord.timeSeries1[i] = 1.5 * std::sin(0.1 * i);
            theRecord.timeSeries2[i] = 1.5e-05 * i - 0.25;
        }
    }
    {
        CSingleLock lock(&spectrumLock, true);
        for (int i = 0; i < n / 2; ++i) {
            theRecord.spectrum1[i] = i == 0 ? 0.0 : 1e-3 / i;
            theRecord.spectrum2[i] = i == 0 ? 0.0 : 2.5e-7 * i;
        }
        theRecord.averagesDone = 1;
    }
    theRecord.samplesAcquired = n;
}

// The rows as one snprintf("%lg") per row prints them, straight from the record: the file's
// values, or base-10 logarithms for the clipboard in the spectrum mode.
std::string ReferenceRows(bool spectrum, bool logarithms, int samplesAcquired) {
    const bool three = theRecord.channel1 > 0 && theRecord.channel2 > 0;
    const int rows = spectrum ? samplesAcquired / 2 - 1 : samplesAcquired;
    std::string out;
    char row[256];
    for (int i = 0; i < rows; ++i) {
        double a, b, c;
        if (spectrum) {
            a = theRecord.frequencyAxis[i + 1];
            b = theRecord.spectrum1[i + 1];
            c = theRecord.spectrum2[i + 1];
            if (logarithms) a = std::log10(a), b = std::log10(b), c = std::log10(c);
        } else {
            a = double(i) / theRecord.rate;
            b = theRecord.timeSeries1[i];
            c = theRecord.timeSeries2[i];
        }
        if (three)
            std::snprintf(row, sizeof row, "%lg\t%lg\t%lg\r\n", a, b, c);
        else
            std::snprintf(row, sizeof row, "%lg\t%lg\r\n", a, b);
        out += row;
    }
    return out;
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string Clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }

class ExportCommandsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }
    void SetUp() override {
        char name[] = "/tmp/qel-export-commands-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_dir = name;
        ui_hooks::SetMessageBoxHook([this](const QString& text, unsigned type) {
            m_messages << text;
            m_types.push_back(type);
            return IDOK;
        });
        ui_hooks::SetSaveFileHook([this](const QString& filter, const QString& suffix) {
            m_filter = filter;
            m_suffix = suffix;
            ++m_dialogs;
            return m_answer;
        });
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void TearDown() override {
        ui_hooks::SetMessageBoxHook({});
        ui_hooks::SetSaveFileHook({});
        theRecord.samplesAcquired = 0;
        theRecord.channel1 = theRecord.channel2 = 0;
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Export answered with `path` in the save dialog.
    void ExportTo(const fs::path& path, int mode) {
        m_answer = QString::fromStdString(path.string());
        view.displayMode = mode;
        view.OnExport();
    }
    void Copy(int mode) {
        view.displayMode = mode;
        view.OnCopy();
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_dir;
    QStringList m_messages;
    std::vector<unsigned> m_types;
    QString m_answer, m_filter, m_suffix;
    int m_dialogs = 0;
    FixedMeasurement doc;
    CQELView view{&doc};
};

}  // namespace

TEST_F(ExportCommandsTest, RowsFollowTheModeAndTheChannels) {
    struct Setup {
        int channel1, channel2;
    };
    // Second channel alone: the worker puts the selected channel in timeSeries1 / spectrum1.
    for (Setup s : {Setup{1, 0}, Setup{0, 3}, Setup{2, 4}}) {
        for (int mode : {CQELView::kTimeSeries, CQELView::kSpectrum, CQELView::kStatistics}) {
            SCOPED_TRACE(testing::Message()
                         << "channels " << s.channel1 << "/" << s.channel2 << " mode " << mode);
            FillRecord(256, s.channel1, s.channel2);
            const bool spectrum = mode == CQELView::kSpectrum;
            const fs::path file = m_dir / "rows.txt";
            ExportTo(file, mode);
            Copy(mode);
            EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();
            EXPECT_EQ(ReadFile(file), ReferenceRows(spectrum, false, 256));
            EXPECT_EQ(Clipboard(), ReferenceRows(spectrum, true, 256) + " ");
            // Two columns unless both channels are on; 256 rows, or bins 1 .. 127.
            const std::string text = ReadFile(file);
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), spectrum ? 127 : 256);
            EXPECT_EQ(std::count(text.begin(), text.end(), '\t'),
                      (spectrum ? 127 : 256) * (s.channel1 && s.channel2 ? 2 : 1));
        }
    }
    // The same bin reads as the value in the file and as its logarithm on the clipboard:
    // bin 1 of 256 at 20,000 /s is 78.125 Hz (log10 1.89279), spectrum1 1e-3 (log10 -3).
    FillRecord(256, 1, 0);
    ExportTo(m_dir / "bins.txt", CQELView::kSpectrum);
    Copy(CQELView::kSpectrum);
    EXPECT_EQ(ReadFile(m_dir / "bins.txt").substr(0, 14), "78.125\t0.001\r\n");
    EXPECT_EQ(Clipboard().substr(0, 12), "1.89279\t-3\r\n");
}

TEST_F(ExportCommandsTest, TwoSamplesGiveTwoTimeRowsAndNoSpectrumRows) {
    FillRecord(2, 1, 5);
    {
        CSingleLock lock(&seriesLock, true);
        theRecord.timeSeries1[0] = 0.5;
        theRecord.timeSeries1[1] = 1.5e-05;
        theRecord.timeSeries2[0] = -0.0;
        theRecord.timeSeries2[1] = 123456789.0;
    }
    // Row 1 at 20,000 /s is 1 / 20000 = 5e-05 s, which "%lg" prints in exponent form.
    const std::string rows = "0\t0.5\t-0\r\n5e-05\t1.5e-05\t1.23457e+08\r\n";
    ExportTo(m_dir / "two.txt", CQELView::kTimeSeries);
    EXPECT_EQ(ReadFile(m_dir / "two.txt"), rows);
    Copy(CQELView::kStatistics);
    EXPECT_EQ(Clipboard(), rows + " ");

    // 2 / 2 - 1 = 0 spectrum rows: an empty file, and the single space on the clipboard.
    WriteFile(m_dir / "empty.txt", "old");
    ExportTo(m_dir / "empty.txt", CQELView::kSpectrum);
    EXPECT_TRUE(fs::exists(m_dir / "empty.txt"));
    EXPECT_EQ(ReadFile(m_dir / "empty.txt"), "");
    Copy(CQELView::kSpectrum);
    EXPECT_EQ(Clipboard(), " ");
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(ExportCommandsTest, NothingToShowAndTooManyToCopyAreRefusedWithWarnings) {
    struct Case {
        int acquired;
        const char* exportMessage;  // nullptr: exported
        const char* copyMessage;    // nullptr: copied
    } const cases[] = {
        {0, "No available data", "No available data"},
        {1, "No available data", "No available data"},
        {65536, nullptr, nullptr},
        {65537, nullptr, "Too many samples. Use File/Export."},
        {MAX_SAMPLES, nullptr, "Too many samples. Use File/Export."},
        {MAX_SAMPLES + 1, "No available data", "Too many samples. Use File/Export."},
    };
    FillRecord(MAX_SAMPLES, 1, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.acquired);
        theRecord.samplesAcquired = c.acquired;
        const fs::path file = m_dir / ("n" + std::to_string(c.acquired) + ".txt");
        for (int mode : {CQELView::kTimeSeries, CQELView::kSpectrum}) {
            m_messages.clear();
            m_types.clear();
            m_dialogs = 0;
            QGuiApplication::clipboard()->setText(QStringLiteral("before"));
            fs::remove(file);
            ExportTo(file, mode);
            Copy(mode);
            QStringList expected;
            if (c.exportMessage) expected << c.exportMessage;
            if (c.copyMessage) expected << c.copyMessage;
            EXPECT_EQ(m_messages, expected);
            for (unsigned type : m_types) EXPECT_EQ(type, MB_ICONEXCLAMATION);
            // A refused Export asks for no file.
            EXPECT_EQ(m_dialogs, c.exportMessage ? 0 : 1);
            EXPECT_EQ(fs::exists(file), c.exportMessage == nullptr);
            if (!c.exportMessage) {
                const std::string text = ReadFile(file);
                const int rows = mode == CQELView::kSpectrum ? c.acquired / 2 - 1 : c.acquired;
                EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), rows);
            }
            if (c.copyMessage) {
                EXPECT_EQ(Clipboard(), "before");
            } else {
                // 65,536 samples copy as 65,536 rows, or 32,767 spectrum rows.
                const std::string text = Clipboard();
                EXPECT_EQ(text.back(), ' ');
                EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
                          mode == CQELView::kSpectrum ? 32767 : 65536);
            }
        }
    }
}

TEST_F(ExportCommandsTest, SaveDialogOffersTextFilesWithTheBinSuffixAndCancelWritesNothing) {
    FillRecord(64, 1, 0);
    ExportTo(fs::path(), CQELView::kTimeSeries);  // the dialog cancelled
    EXPECT_EQ(m_dialogs, 1);
    // The text rows first, as always; CSV offered beside them.
    EXPECT_EQ(m_filter, "Text files (*.txt);;CSV (comma-separated, with header) (*.csv);;All files (*)");
    EXPECT_EQ(m_suffix, "bin");
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_TRUE(Entries().empty());
}

TEST_F(ExportCommandsTest, CommaLocaleReplacesEveryPointInBothOutputs) {
    // A German locale, compiled into a private directory: its decimal separator is the comma.
    const fs::path locales = m_dir / "locales";
    fs::create_directory(locales);
    const std::string build =
        "localedef -i de_DE -f UTF-8 " + (locales / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE here";
    const char* saved = std::getenv("LC_ALL");
    const std::string savedValue = saved ? saved : "";
    ::setenv("LOCPATH", locales.c_str(), 1);
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);

    FillRecord(2, 1, 5);
    {
        CSingleLock lock(&seriesLock, true);
        theRecord.timeSeries1[0] = 0.5;
        theRecord.timeSeries1[1] = 1.5e-05;
        theRecord.timeSeries2[0] = -2.0 / 3.0;
        theRecord.timeSeries2[1] = 4.0;
    }
    ExportTo(m_dir / "comma.txt", CQELView::kTimeSeries);
    Copy(CQELView::kTimeSeries);
    const std::string rows = "0\t0,5\t-0,666667\r\n5e-05\t1,5e-05\t4\r\n";
    EXPECT_EQ(ReadFile(m_dir / "comma.txt"), rows);
    EXPECT_EQ(Clipboard(), rows + " ");

    ::unsetenv("LOCPATH");
    if (saved)
        ::setenv("LC_ALL", savedValue.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
    // With the point as separator nothing is replaced.
    ::setenv("LC_ALL", "C", 1);
    ExportTo(m_dir / "point.txt", CQELView::kTimeSeries);
    EXPECT_EQ(ReadFile(m_dir / "point.txt"), "0\t0.5\t-0.666667\r\n5e-05\t1.5e-05\t4\r\n");
    if (saved)
        ::setenv("LC_ALL", savedValue.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

TEST_F(ExportCommandsTest, FileThatCannotBeCreatedIsReportedWithPathAndReason) {
    FillRecord(64, 1, 5);
    fs::create_directory(m_dir / "folder");
    WriteFile(m_dir / "plain.txt", "keep");
    struct Case {
        fs::path target;
        const char* reason;  // the system's reason, as strerror gives it
    } const cases[] = {
        {m_dir / "missing" / "out.txt", "No such file or directory"},
        {m_dir / "folder", "Is a directory"},
        {m_dir / "plain.txt" / "out.txt", "Not a directory"},  // no file can be made there, even by root
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        m_messages.clear();
        ExportTo(c.target, CQELView::kTimeSeries);
        ASSERT_EQ(m_messages.size(), 1);
        const QString prefix = "Can't create the file " + QString::fromStdString(c.target.string()) + "\n";
        EXPECT_TRUE(m_messages[0].startsWith(prefix)) << m_messages[0].toStdString();
        const QString reason = m_messages[0].mid(prefix.size());
        if (c.reason)
            EXPECT_EQ(reason, c.reason);
        else
            EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(m_types.back(), MB_ICONEXCLAMATION);
    }
    EXPECT_TRUE(fs::is_empty(m_dir / "folder"));
    if (::geteuid() != 0) {
        // A folder the user may not write to (root writes through any permission bits).
        fs::create_directory(m_dir / "closed");
        fs::permissions(m_dir / "closed", fs::perms::owner_read | fs::perms::owner_exec);
        m_messages.clear();
        ExportTo(m_dir / "closed" / "out.txt", CQELView::kTimeSeries);
        ASSERT_EQ(m_messages.size(), 1);
        EXPECT_TRUE(m_messages[0].endsWith("\nPermission denied"));
        fs::permissions(m_dir / "closed", fs::perms::owner_all);
    }
}

TEST_F(ExportCommandsTest, WriteThatFailsPartWayLeavesTheOldFileAndSaysSo) {
    const fs::path target = m_dir / "precious.txt";
    WriteFile(target, "the old export\r\n");
    // A full record of three columns is some 30 MB of text; a file size limit of 64 KiB makes
    // the writes fail part way, as a full disk would. Only the soft limit is lowered, so it
    // can be put back.
    FillRecord(MAX_SAMPLES, 1, 5);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    ExportTo(target, CQELView::kTimeSeries);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);

    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages[0], "Can't write the file " + QString::fromStdString(target.string()) +
                                 "\nFile too large\nNothing was exported; a file already there keeps its old "
                                 "contents.");
    EXPECT_EQ(ReadFile(target), "the old export\r\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"precious.txt"});  // no temporary file left

    // Without the limit the same export replaces the file.
    m_messages.clear();
    ExportTo(target, CQELView::kTimeSeries);
    EXPECT_TRUE(m_messages.isEmpty());
    const std::string text = ReadFile(target);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), MAX_SAMPLES);
}

// Another thread holds one of the record's locks and rewrites the arrays under it. A command
// that reads under that lock waits and sees only the rewritten values; the other lock does
// not hold it up at all.
TEST_F(ExportCommandsTest, RowsAreReadUnderTheLockOfWhatTheyShow) {
    struct Case {
        int mode;
        bool copy;
        CCriticalSection* held;
        bool waits;
    } const cases[] = {
        {CQELView::kTimeSeries, false, &seriesLock, true},   {CQELView::kStatistics, true, &seriesLock, true},
        {CQELView::kSpectrum, false, &spectrumLock, true},   {CQELView::kSpectrum, true, &spectrumLock, true},
        {CQELView::kTimeSeries, true, &spectrumLock, false}, {CQELView::kSpectrum, false, &seriesLock, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.copy ? " copy" : " export"));
        FillRecord(256, 1, 5);
        std::mutex m;
        std::condition_variable cv;
        bool locked = false, commandDone = false;
        std::atomic<bool> released{false};
        std::thread holder([&] {
            CSingleLock lock(c.held, true);
            std::unique_lock<std::mutex> guard(m);
            locked = true;
            cv.notify_all();
            // Long enough for a command that does not wait to finish first.
            cv.wait_for(guard, std::chrono::milliseconds(500), [&] { return commandDone; });
            // Only the arrays this lock guards.
            for (int i = 0; i < 256; ++i) {
                if (c.held == &seriesLock)
                    theRecord.timeSeries1[i] = theRecord.timeSeries2[i] = 7.0;
                else if (i > 0 && i < 128)
                    theRecord.spectrum1[i] = theRecord.spectrum2[i] = 100.0;
            }
            released = true;
        });
        {
            std::unique_lock<std::mutex> guard(m);
            cv.wait(guard, [&] { return locked; });
        }
        if (c.copy)
            Copy(c.mode);
        else
            ExportTo(m_dir / "locked.txt", c.mode);
        const bool releasedFirst = released;
        {
            std::lock_guard<std::mutex> guard(m);
            commandDone = true;
        }
        cv.notify_all();
        holder.join();
        EXPECT_EQ(releasedFirst, c.waits);
        const std::string text = c.copy ? Clipboard() : ReadFile(m_dir / "locked.txt");
        if (c.waits) {
            // Every value of the rows is the rewritten one (7, or 100 whose log10 is 2).
            const std::string value = c.mode == CQELView::kSpectrum ? (c.copy ? "\t2" : "\t100") : "\t7";
            std::size_t found = 0;
            for (std::size_t at = text.find(value); at != std::string::npos; at = text.find(value, at + 1))
                ++found;
            EXPECT_EQ(found, (c.mode == CQELView::kSpectrum ? 127u : 256u) * 2);
        }
    }
}

TEST_F(ExportCommandsTest, CsvChoiceWritesCsvAndTheDefaultChoiceTheUnchangedTextRows) {
    FillRecord(256, 2, 4);
    // The dialog's first entry (what a plain answer chooses) keeps the text rows byte for byte.
    ExportTo(m_dir / "rows.txt", CQELView::kTimeSeries);
    EXPECT_EQ(ReadFile(m_dir / "rows.txt"), ReferenceRows(false, false, 256));

    QString offered;
    ui_hooks::SetSaveFileChoiceHook([&](const QString& filter, const QString&, QString& chosen) {
        offered = filter;
        chosen = QString::fromLatin1(export_commands::kCsvFilter);
        return QString::fromStdString((m_dir / "rows.csv").string());
    });
    view.displayMode = CQELView::kSpectrum;
    view.OnExport();
    ui_hooks::SetSaveFileChoiceHook({});
    EXPECT_TRUE(offered.contains("CSV (comma-separated, with header) (*.csv)"));
    const std::string csv = ReadFile(m_dir / "rows.csv");
    // Inputs 2 and 8 (selector 4 of the second group); bins 1 .. 127 after the header.
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "frequency (Hz),input 2 (V²/Hz),input 8 (V²/Hz)");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 128);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\t'), 0);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();
}
