// Pins down that each document shows, and saves, a measurement of its own: two documents from
// two files draw their own pictures and save their own data while a third window runs, and a
// Start that is refused or fails before its first block changes no picture and no save.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <vector>

#include "display/gui/qel_view.h"
#include "display/shown_measurement.h"
#include "engine/measurement_data.h"
#include "gui_test_support.h"
#include "platform/ui_hooks.h"
#include "shell/acquisition_bar.h"
#include "shell/main_frame.h"
#include "shell/qel_doc.h"
#include "storage/measurement_file.h"

using gui_test::MessageRecorder;
using gui_test::SameBits;
using gui_test::SaveAnswer;
using gui_test::WaitForRunEnd;

namespace {
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new gui_test::QtEnvironment<>);

constexpr int kModes[] = {CQELView::kTimeSeries, CQELView::kSpectrum, CQELView::kStatistics};

// The picture a window of 480 x 360 pixels shows of what `holder` holds, in `mode`.
QImage Picture(MeasurementHolder& holder, int mode) {
    CQELView view(&holder);
    view.resize(480, 360);
    view.displayMode = mode;
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

MeasurementData ReadBack(const QString& path) {
    MeasurementData data;
    std::string reason;
    EXPECT_EQ(OpenMeasurementFile(path.toStdString(), data, nullptr, reason), OpenOutcome::Loaded) << reason;
    return data;
}


// Every number of two measurements, bit for bit.
void ExpectSameMeasurement(const MeasurementData& a, const MeasurementData& b) {
    EXPECT_EQ(a.rate, b.rate);
    EXPECT_EQ(a.samplesPerBlock, b.samplesPerBlock);
    EXPECT_EQ(a.input1, b.input1);
    EXPECT_EQ(a.input2, b.input2);
    EXPECT_EQ(a.averagesDone, b.averagesDone);
    EXPECT_EQ(a.started, b.started);
    EXPECT_TRUE(SameBits(a.time, b.time));
    EXPECT_TRUE(SameBits(a.frequency, b.frequency));
    EXPECT_TRUE(SameBits(a.volts1, b.volts1));
    EXPECT_TRUE(SameBits(a.spectrum1, b.spectrum1));
    EXPECT_TRUE(SameBits(a.volts2, b.volts2));
    EXPECT_TRUE(SameBits(a.spectrum2, b.spectrum2));
}


class DocumentMeasurementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(frame.OnCreate(), 0);
        theRecord.averagesRequested = 1;
    }
    void TearDown() override {
        RequestStop();
        JoinRun();
        CQELDoc::SettleRun();
    }
    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    CAcquisitionBar* bar() { return frame.GetAcquisitionBar(); }
    // The acquisition bar's first group on `first` (1005 "X", 1006 "1" ... 1009 "4"), the
    // second off, `item` of the samples list (4: 1024 samples).
    void Choose(int first, int item = 4) {
        bar()->CheckRadioButton(CAcquisitionBar::kFirstGroupFirst, CAcquisitionBar::kFirstGroupLast, first);
        bar()->CheckRadioButton(CAcquisitionBar::kSecondGroupFirst, CAcquisitionBar::kSecondGroupLast, 1010);
        bar()->SetCurSel(item);
    }
    std::unique_ptr<CQELDoc> NewDocument() {
        auto doc = std::make_unique<CQELDoc>();
        doc->m_portName = "SIM";
        frame.AttachDocument(doc.get());
        return doc;
    }
    void Measure(CQELDoc& doc) {
        doc.OnStart();
        ASSERT_TRUE(WaitForRunEnd());
        CQELDoc::SettleRun();
        ASSERT_EQ(theRecord.status.load() & (STATUS_STOPPED | STATUS_LINK_FAILED), 0);
    }
    // A run of input `first` measured in a window of its own and saved as `name`.
    QString MeasuredFile(const char* name, int first) {
        Choose(first);
        auto maker = NewDocument();
        Measure(*maker);
        SaveAnswer answer(Path(name));
        EXPECT_TRUE(maker->OnFileSaveAs());
        return Path(name);
    }

    QTemporaryDir m_dir;
    CMainFrame frame;
};

TEST_F(DocumentMeasurementsTest, TwoFilesDrawAndSaveTheirOwnWhileAThirdWindowRuns) {
    MessageRecorder messages;
    const QString sinePath = MeasuredFile("a.qel", 1006);   // input 1: the sine generator
    const QString noisePath = MeasuredFile("b.qel", 1008);  // input 3: white noise
    auto a = NewDocument();
    auto b = NewDocument();
    ASSERT_TRUE(a->OnOpenDocument(sinePath));
    ASSERT_TRUE(b->OnOpenDocument(noisePath));
    const MeasurementData sine = ReadBack(sinePath);
    const MeasurementData noise = ReadBack(noisePath);
    ASSERT_EQ(sine.input1, 1);
    ASSERT_EQ(noise.input1, 3);

    // Each window's picture is the one drawn from its own file's numbers.
    FixedMeasurement sineAlone(std::make_shared<const MeasurementData>(sine));
    std::vector<QImage> before;
    for (int mode : kModes) {
        SCOPED_TRACE(mode);
        const QImage pictureA = Picture(*a, mode);
        const QImage pictureB = Picture(*b, mode);
        EXPECT_FALSE(pictureA == pictureB);
        EXPECT_TRUE(pictureA == Picture(sineAlone, mode));
        before.push_back(pictureA);
        before.push_back(pictureB);
    }

    // A third window runs another input at another block length: neither changes.
    Choose(1007, 6);  // input 2, 4096 samples
    auto third = NewDocument();
    Measure(*third);
    EXPECT_EQ(theRecord.samplesPerBlock, 4096);
    for (std::size_t m = 0; m < std::size(kModes); ++m) {
        SCOPED_TRACE(kModes[m]);
        EXPECT_TRUE(Picture(*a, kModes[m]) == before[2 * m]);
        EXPECT_TRUE(Picture(*b, kModes[m]) == before[2 * m + 1]);
    }

    // Save in each writes its own measurement, whatever the record holds.
    ASSERT_TRUE(a->OnSaveDocument(Path("a2.qel")));
    ASSERT_TRUE(b->OnSaveDocument(Path("b2.qel")));
    ExpectSameMeasurement(ReadBack(Path("a2.qel")), sine);
    ExpectSameMeasurement(ReadBack(Path("b2.qel")), noise);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join(" | ").toStdString();
}

TEST_F(DocumentMeasurementsTest, ARefusedOrFailedStartChangesNoPictureAndNoSave) {
    const QString filePath = MeasuredFile("file.qel", 1008);
    auto loaded = NewDocument();
    ASSERT_TRUE(loaded->OnOpenDocument(filePath));
    Choose(1006);
    auto live = NewDocument();
    Measure(*live);
    ASSERT_TRUE(live->IsLive());
    ASSERT_TRUE(live->IsModified());
    const MeasurementData liveRun = *live->Measurement();
    std::vector<QImage> before;
    for (int mode : kModes) {
        before.push_back(Picture(*loaded, mode));
        before.push_back(Picture(*live, mode));
    }

    enum class Start { Plain, Continuous };
    const struct {
        const char* name;
        bool liveWindow;  // started in the live window, else in the loaded one
        int first;        // the bar's first group
        const char* port;
        Start start;
        const char* message;
    } cases[] = {
        {"no input, loaded window", false, 1005, "SIM", Start::Plain,
         "No measurement channel has been selected"},
        {"no input, live window", true, 1005, "SIM", Start::Plain,
         "No measurement channel has been selected"},
        {"no input, continuous", true, 1005, "SIM", Start::Continuous,
         "No measurement channel has been selected"},
        {"port missing, loaded window", false, 1007, "/dev/ttyNOPE", Start::Plain,
         "Can't open communication port"},
        {"port missing, live window", true, 1007, "/dev/ttyNOPE", Start::Plain,
         "Can't open communication port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(c.first, 7);  // 8192 samples: nothing like the shown runs
        CQELDoc& started = c.liveWindow ? *live : *loaded;
        started.m_portName = QString::fromLatin1(c.port);
        {
            MessageRecorder messages;
            if (c.start == Start::Plain)
                started.OnStart();
            else
                started.OnStartContinuous();
            ASSERT_TRUE(WaitForRunEnd());
            CQELDoc::SettleRun();
            ASSERT_FALSE(messages.Texts().isEmpty());
            EXPECT_EQ(messages.Texts()[0], c.message);
        }
        started.m_portName = "SIM";
        // No count of blocks is left over for the next Start.
        EXPECT_EQ(theRecord.averagesRequested, 1);
        EXPECT_FALSE(loaded->IsLive());
        EXPECT_TRUE(live->IsLive());
        EXPECT_TRUE(live->IsModified());
        EXPECT_FALSE(loaded->IsModified());
        for (std::size_t m = 0; m < std::size(kModes); ++m) {
            SCOPED_TRACE(kModes[m]);
            EXPECT_TRUE(Picture(*loaded, kModes[m]) == before[2 * m]);
            EXPECT_TRUE(Picture(*live, kModes[m]) == before[2 * m + 1]);
        }
    }

    // Save writes what each showed all along: the file's measurement, and the live window's
    // run with its own N, rate and inputs.
    ASSERT_TRUE(loaded->OnSaveDocument(Path("loaded.qel")));
    ASSERT_TRUE(live->OnSaveDocument(Path("live.qel")));
    ExpectSameMeasurement(ReadBack(Path("loaded.qel")), ReadBack(filePath));
    ExpectSameMeasurement(ReadBack(Path("live.qel")), liveRun);
    EXPECT_EQ(ReadBack(Path("live.qel")).samplesPerBlock, 1024);
}

}  // namespace
