// Pins down measurement files in the window: File > Save and Open against the simulated box, a
// file opened as the document's own measurement (during a run too, never touching the record),
// the refusals that leave everything alone, the empty document file, and the close prompt's
// answers for completed, stopped and continuous runs.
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

#include "engine/measurement_data.h"
#include "gui_test_support.h"
#include "platform/ui_hooks.h"
#include "shell/live_run.h"
#include "shell/main_frame.h"
#include "shell/measurement_keeping.h"
#include "shell/qel_doc.h"
#include "storage/measurement_file.h"

using gui_test::MessageRecorder;
using gui_test::SameBits;
using gui_test::SaveAnswer;
using gui_test::WaitFor;
using gui_test::WaitForRunEnd;

namespace {
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new gui_test::QtEnvironment<>);

// The first block of the record, to see that it changed or did not.
std::vector<double> RecordSamples() {
    CSingleLock lock(&seriesLock, true);
    const int n = std::max(theRecord.samplesPerBlock, 0);
    return std::vector<double>(theRecord.timeSeries1, theRecord.timeSeries1 + n);
}
MeasurementData ReadBack(const QString& path) {
    MeasurementData data;
    std::string reason;
    EXPECT_EQ(OpenMeasurementFile(path.toStdString(), data, nullptr, reason), OpenOutcome::Loaded) << reason;
    return data;
}


class DocumentFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(frame.OnCreate(), 0);
        frame.AttachDocument(&doc);
        doc.m_portName = "SIM";
        theRecord.averagesRequested = 1;
    }
    void TearDown() override {
        RequestStop();
        JoinRun();
        CQELDoc::SettleRun();
    }
    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // A complete run of the acquisition bar's defaults (1024 samples, 20000 samples/s, input 1).
    void Measure(CQELDoc& in) {
        in.OnStart();
        ASSERT_TRUE(WaitForRunEnd());
        CQELDoc::SettleRun();
        ASSERT_EQ(theRecord.status.load() & (STATUS_STOPPED | STATUS_LINK_FAILED), 0);
    }
    void Measure() { Measure(doc); }

    QTemporaryDir m_dir;
    CMainFrame frame;
    CQELDoc doc;
};

// Runs first: before any run the program has nothing to save but the empty document file.
TEST_F(DocumentFileTest, BeforeAnyRunSaveWritesTheEmptyDocumentFile) {
    if (live_run::Last()) GTEST_SKIP() << "a run was made before this test";
    MessageRecorder messages;
    EXPECT_TRUE(doc.OnSaveDocument(Path("nothing.qel")));
    EXPECT_EQ(QFileInfo(Path("nothing.qel")).size(), 0);
    EXPECT_TRUE(doc.IsLive());
    EXPECT_FALSE(doc.NeedsAsking());
    EXPECT_TRUE(messages.Texts().isEmpty());
}

TEST_F(DocumentFileTest, AFileOpensAsTheDocumentsOwnAndLeavesTheRecordAlone) {
    MessageRecorder messages;
    Measure();
    EXPECT_TRUE(doc.IsModified());
    const std::vector<double> saved = RecordSamples();
    const QString path = Path("run.qel");
    {
        SaveAnswer answer(path);
        ASSERT_TRUE(doc.OnFileSaveAs());
    }
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(doc.IsLive());  // it holds what its file holds now
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(4) == QByteArray("\x89HDF", 4));  // the HDF5 signature

    CQELDoc third;
    third.m_portName = "SIM";
    frame.AttachDocument(&third);
    Measure(third);  // another block, in another window
    const std::vector<double> second = RecordSamples();
    ASSERT_FALSE(SameBits(second, saved));
    EXPECT_TRUE(SameBits(doc.Measurement()->volts1, saved));  // the saved window keeps its run

    CQELDoc opened;
    frame.AttachDocument(&opened);
    ASSERT_TRUE(opened.OnOpenDocument(path));
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join(" | ").toStdString();
    ASSERT_FALSE(opened.IsLive());
    EXPECT_TRUE(SameBits(opened.Measurement()->volts1, saved));
    EXPECT_TRUE(SameBits(RecordSamples(), second));  // the record is not touched
    EXPECT_TRUE(frame.GetMessageText().startsWith("Loaded 1024 samples at 20000 samples/s, measured 20"))
        << frame.GetMessageText().toStdString();
    EXPECT_FALSE(opened.NeedsAsking());
    EXPECT_TRUE(third.NeedsAsking());  // its run is still in no file
}

TEST_F(DocumentFileTest, UnusableFilesAreRefusedAndARunAllowsOpenButNotALiveSave) {
    Measure();
    const std::vector<double> samples = RecordSamples();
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
        EXPECT_TRUE(other.IsLive());
        EXPECT_TRUE(SameBits(RecordSamples(), samples));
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
        EXPECT_TRUE(SameBits(RecordSamples(), samples));
    }

    // During a run a file opens (it never touches the record) and a document that holds its
    // own measurement saves; a live document's save says to stop first.
    CQELDoc live;
    live.m_portName = "SIM";
    frame.AttachDocument(&live);
    theRecord.averagesRequested = 1000;
    live.OnStart();
    ASSERT_EQ(theRecord.running.load(), 1);
    {
        MessageRecorder messages;
        CQELDoc other;
        EXPECT_TRUE(other.OnOpenDocument(good));
        EXPECT_TRUE(SameBits(other.Measurement()->volts1, samples));
        EXPECT_TRUE(other.OnSaveDocument(Path("copy.qel")));
        EXPECT_TRUE(SameBits(ReadBack(Path("copy.qel")).volts1, samples));
        EXPECT_FALSE(live.OnSaveDocument(Path("during.qel")));
        ASSERT_EQ(messages.Texts().size(), 1);
        EXPECT_TRUE(messages.Texts()[0].contains("Stop it first"));
        EXPECT_FALSE(QFile::exists(Path("during.qel")));
    }
    live.OnStop();
    WaitForRunEnd();
}

TEST_F(DocumentFileTest, AnEmptyDocumentFileOpensAsALiveDocument) {
    Measure();
    const std::vector<double> samples = RecordSamples();
    const QString empty = Path("empty.qel");
    std::ofstream(empty.toStdString()).close();
    MessageRecorder messages;
    CQELDoc other;
    EXPECT_TRUE(other.OnOpenDocument(empty));
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_TRUE(other.IsLive());
    EXPECT_TRUE(SameBits(other.Measurement()->volts1, samples));  // it shows the last run
    EXPECT_TRUE(SameBits(RecordSamples(), samples));
    EXPECT_FALSE(other.NeedsAsking());  // the run is not its own
    EXPECT_TRUE(doc.NeedsAsking());     // the measured block is still not saved
}

// Runs until `blocks` blocks are done, then stops.
void StopAfterBlocks(CQELDoc& doc, int blocks) {
    // The worker counts from 0 once it has begun (the count of the run before stands until then).
    ASSERT_TRUE(WaitFor([] { return (theRecord.status.load() & STATUS_RUNNING) != 0; }));
    ASSERT_TRUE(WaitFor([blocks] {
        CSingleLock lock(&spectrumLock, true);
        return theRecord.averagesDone >= blocks;
    }));
    doc.OnStop();
    ASSERT_TRUE(WaitForRunEnd());
    CQELDoc::SettleRun();
}

TEST_F(DocumentFileTest, ClosingAsksOnceForEachDocumentWithAnUnsavedRun) {
    // Another window's measurement, in a file: no answer below may touch it.
    CQELDoc other;
    other.m_portName = "SIM";
    frame.AttachDocument(&other);
    Measure(other);
    const QString otherPath = Path("other.qel");
    {
        SaveAnswer answer(otherPath);
        ASSERT_TRUE(other.OnFileSaveAs());
    }
    const Values otherSamples = other.Measurement()->volts1;

    enum class Run { Completed, Stopped, Continuous };
    const struct {
        const char* name;
        Run run;
        int answer;
        bool closes;
        bool saved;
    } cases[] = {
        {"completed-save", Run::Completed, IDYES, true, true},
        {"completed-discard", Run::Completed, IDNO, true, false},
        {"completed-cancel", Run::Completed, IDCANCEL, false, false},
        {"stopped-discard", Run::Stopped, IDNO, true, false},
        {"continuous-save", Run::Continuous, IDYES, true, true},
        {"continuous-cancel", Run::Continuous, IDCANCEL, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMainFrame window;
        ASSERT_EQ(window.OnCreate(), 0);
        CQELDoc measured;
        measured.m_portName = "SIM";
        measured.SetTitle(QString::fromLatin1(c.name));
        window.AttachDocument(&other);
        window.AttachDocument(&measured);
        const QString path = Path(c.name) + ".qel";
        measured.SetPathName(path);
        if (c.run == Run::Completed) {
            Measure(measured);
        } else if (c.run == Run::Stopped) {
            theRecord.averagesRequested = 1000;
            measured.OnStart();
            StopAfterBlocks(measured, 1);
        } else {
            measured.OnStartContinuous();
            StopAfterBlocks(measured, 2);
        }
        ASSERT_TRUE(measured.NeedsAsking());
        EXPECT_EQ(measured.GetMarkedTitle(), QString::fromLatin1(c.name) + ".qel*");

        QStringList asked;
        ui_hooks::SetMessageBoxHook([&](const QString& text, unsigned type) {
            asked << text;
            return (type & 0x0F) == MB_YESNOCANCEL ? c.answer : IDOK;
        });
        window.show();
        EXPECT_EQ(window.close(), c.closes);
        ui_hooks::SetMessageBoxHook({});
        ASSERT_EQ(asked.size(), 1);  // the saved window is not asked about
        EXPECT_EQ(asked[0], measurement_keeping::Question(QString::fromLatin1(c.name) + ".qel"));
        EXPECT_EQ(QFile::exists(path), c.saved);
        // A saved file holds the run with its own count of blocks (a stopped run's too).
        if (c.saved) {
            EXPECT_EQ(ReadBack(path).averagesDone, measured.Measurement()->averagesDone);
        }
        // Saved: nothing left to ask. Otherwise the question stands for the next close.
        EXPECT_EQ(measured.NeedsAsking(), !c.saved);
        // Whatever the answer, the other window's measurement and file are what they were.
        EXPECT_TRUE(SameBits(other.Measurement()->volts1, otherSamples));
        EXPECT_TRUE(SameBits(ReadBack(otherPath).volts1, otherSamples));
    }

    // A measurement just saved closes without a question.
    CMainFrame window;
    ASSERT_EQ(window.OnCreate(), 0);
    window.AttachDocument(&doc);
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
