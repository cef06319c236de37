// Pins down measurement files in the window: File > Save and Open of a measured block against
// the simulated box, the refusals (run active, unusable file) that leave the record alone, the
// empty document file, and the close prompt's three answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "gui_test_support.h"
#include "platform/ui_hooks.h"
#include "shell/main_frame.h"
#include "shell/measurement_keeping.h"
#include "shell/qel_doc.h"

using gui_test::MessageRecorder;
using gui_test::WaitForRunEnd;

namespace {
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new gui_test::QtEnvironment<>);

// The first block of the record as it is shown, to see that it changed or did not.
std::vector<double> ShownSamples() {
    CSingleLock lock(&seriesLock, true);
    const int n = std::max(theRecord.samplesPerBlock, 0);
    return std::vector<double>(theRecord.timeSeries1, theRecord.timeSeries1 + n);
}
std::vector<double> ShownSpectrum() {
    CSingleLock lock(&spectrumLock, true);
    const int n = std::max(theRecord.samplesPerBlock, 0) / 2;
    return std::vector<double>(theRecord.spectrum1, theRecord.spectrum1 + n);
}
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Answers the save dialog with a path.
class SaveAnswer {
public:
    explicit SaveAnswer(const QString& path) {
        ui_hooks::SetSaveFileHook([path](const QString&, const QString&) { return path; });
    }
    ~SaveAnswer() { ui_hooks::SetSaveFileHook({}); }
};

class DocumentFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(frame.OnCreate(), 0);
        frame.AttachDocument(&doc);
        doc.m_portName = "SIM";
        theRecord.averagesRequested = 1;
        measurement_keeping::Kept();
    }
    void TearDown() override {
        RequestStop();
        JoinRun();
        measurement_keeping::Kept();
    }
    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // A complete run of the acquisition bar's defaults (1024 samples, 20000 samples/s, input 1).
    void Measure() {
        doc.OnStart();
        ASSERT_TRUE(WaitForRunEnd());
        ASSERT_EQ(theRecord.status.load() & (STATUS_STOPPED | STATUS_LINK_FAILED), 0);
    }

    QTemporaryDir m_dir;
    CMainFrame frame;
    CQELDoc doc;
};

TEST_F(DocumentFileTest, SavedMeasurementOpensIntoTheRecordAndTheStatusBar) {
    MessageRecorder messages;
    Measure();
    const std::vector<double> samples = ShownSamples();
    const std::vector<double> spectrum = ShownSpectrum();
    const QString path = Path("run.qel");
    {
        SaveAnswer answer(path);
        ASSERT_TRUE(doc.OnFileSaveAs());
    }
    EXPECT_EQ(doc.GetPathName(), path);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.read(4) == QByteArray("\x89HDF", 4));  // the HDF5 signature

    Measure();  // another block replaces the saved one
    ASSERT_FALSE(SameBits(ShownSamples(), samples));

    CQELDoc opened;
    frame.AttachDocument(&opened);
    ASSERT_TRUE(opened.OnOpenDocument(path));
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join(" | ").toStdString();
    EXPECT_TRUE(SameBits(ShownSamples(), samples));
    EXPECT_TRUE(SameBits(ShownSpectrum(), spectrum));
    EXPECT_EQ(theRecord.samplesAcquired.load(), 1024);
    EXPECT_TRUE(frame.GetMessageText().startsWith("Loaded 1024 samples at 20000 samples/s, measured 20"))
        << frame.GetMessageText().toStdString();
    // A measurement just opened from a file is kept; closing does not ask about it.
    EXPECT_FALSE(measurement_keeping::NeedsAsking());
}

TEST_F(DocumentFileTest, UnusableFilesAndActiveRunsLeaveTheRecordAlone) {
    Measure();
    const std::vector<double> samples = ShownSamples();
    const QString good = Path("good.qel");
    {
        MessageRecorder none;
        SaveAnswer answer(good);
        ASSERT_TRUE(doc.OnFileSaveAs());
    }
    const QString text = Path("rows.qel");
    std::ofstream(text.toStdString()) << "0\t0.5\r\n";
    const QString cut = Path("cut.qel");
    QFile::copy(good, cut);
    QFile::resize(cut, QFileInfo(good).size() / 2);
    const QString fifo = Path("fifo.qel");
    ASSERT_EQ(::mkfifo(fifo.toStdString().c_str(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(Path("folder")));

    const struct {
        QString path;
        const char* reason;
    } cases[] = {{text, "not an HDF5 file"},
                 {cut, "damaged or cut short"},
                 // Refused at once, without waiting for a writer of the FIFO.
                 {fifo, "it is not a regular file"},
                 {Path("folder"), "it is a folder, not a file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        MessageRecorder messages;
        CQELDoc other;
        EXPECT_FALSE(other.OnOpenDocument(c.path));
        ASSERT_EQ(messages.Texts().size(), 1);
        EXPECT_TRUE(messages.Texts()[0].startsWith("Failed to open document.\n" + c.path + ": "));
        EXPECT_TRUE(messages.Texts()[0].contains(c.reason)) << messages.Texts()[0].toStdString();
        EXPECT_TRUE(SameBits(ShownSamples(), samples));
    }
    {
        // A fault of the HDF5 library itself (made to happen in the reading child on request)
        // is a refusal with its reason, and the program goes on.
        ASSERT_EQ(::setenv("QEL_TEST_READER_FAULT", "crash", 1), 0);
        MessageRecorder messages;
        CQELDoc other;
        EXPECT_FALSE(other.OnOpenDocument(good));
        ::unsetenv("QEL_TEST_READER_FAULT");
        ASSERT_EQ(messages.Texts().size(), 1);
        EXPECT_EQ(messages.Texts()[0], "Failed to open document.\n" + good +
                                           ": the file is damaged (the HDF5 library stopped on it)");
        EXPECT_TRUE(SameBits(ShownSamples(), samples));
    }

    // During a run neither Save nor Open of a measurement: both say to stop first.
    theRecord.averagesRequested = 1000;
    doc.OnStart();
    ASSERT_EQ(theRecord.running.load(), 1);
    {
        MessageRecorder messages;
        CQELDoc other;
        EXPECT_FALSE(other.OnOpenDocument(good));
        EXPECT_FALSE(doc.OnSaveDocument(Path("during.qel")));
        ASSERT_EQ(messages.Texts().size(), 2);
        EXPECT_TRUE(messages.Texts()[0].contains("Stop it first"));
        EXPECT_TRUE(messages.Texts()[1].contains("Stop it first"));
        EXPECT_FALSE(QFile::exists(Path("during.qel")));
    }
    doc.OnStop();
    WaitForRunEnd();
}

TEST_F(DocumentFileTest, EmptyDocumentFilesOpenAsBeforeAndAreWrittenWithoutAMeasurement) {
    Measure();
    const std::vector<double> samples = ShownSamples();
    const QString empty = Path("empty.qel");
    std::ofstream(empty.toStdString()).close();
    MessageRecorder messages;
    CQELDoc other;
    EXPECT_TRUE(other.OnOpenDocument(empty));
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_TRUE(SameBits(ShownSamples(), samples));
    EXPECT_TRUE(measurement_keeping::NeedsAsking());  // the measured block is still not saved

    // With no block published since the last Start (a run stopped in its first block), Save
    // writes the empty document file, as the program always did.
    theRecord.averagesRequested = 1000;
    doc.OnStart();
    doc.OnStop();
    WaitForRunEnd();
    {
        CSingleLock lock(&spectrumLock, true);
        if (theRecord.averagesDone != 0) GTEST_SKIP() << "the simulated box finished a block before the stop";
    }
    EXPECT_TRUE(doc.OnSaveDocument(Path("nothing.qel")));
    EXPECT_EQ(QFileInfo(Path("nothing.qel")).size(), 0);
}

TEST_F(DocumentFileTest, ClosingAsksOnceAboutAnUnsavedCompletedMeasurement) {
    const struct {
        const char* name;
        int answer;
        bool closes;
        bool saved;
    } cases[] = {
        {"Save", IDYES, true, true},
        {"Discard", IDNO, true, false},
        {"Cancel", IDCANCEL, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMainFrame window;
        ASSERT_EQ(window.OnCreate(), 0);
        const QString path = Path(c.name) + ".qel";
        window.SetSaveMeasurementHandler([&] { return doc.OnFileSave(); });
        doc.SetPathName(path);
        Measure();
        ASSERT_TRUE(measurement_keeping::NeedsAsking());

        QStringList asked;
        ui_hooks::SetMessageBoxHook([&](const QString& text, unsigned type) {
            asked << text;
            return (type & 0x0F) == MB_YESNOCANCEL ? c.answer : IDOK;
        });
        window.show();
        EXPECT_EQ(window.close(), c.closes);
        ui_hooks::SetMessageBoxHook({});
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0], QString::fromLatin1(measurement_keeping::kQuestion));
        EXPECT_EQ(QFile::exists(path), c.saved);
        // Saved: nothing left to ask. Otherwise the question stands for the next close.
        EXPECT_EQ(measurement_keeping::NeedsAsking(), !c.saved);
        measurement_keeping::Kept();
    }

    // A measurement just saved closes without a question.
    CMainFrame window;
    ASSERT_EQ(window.OnCreate(), 0);
    Measure();
    {
        SaveAnswer answer(Path("kept.qel"));
        ASSERT_TRUE(doc.OnFileSaveAs());
    }
    MessageRecorder messages;
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(messages.Texts().isEmpty());
}

}  // namespace
