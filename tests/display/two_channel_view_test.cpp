// Pins down the two-channel modes of the view offscreen: transfer function, coherence and XY pictures of a known system, what the modes say instead when the measurement cannot give them, their rows, and time series drawn from the trigger.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>

#include "display/cross_rows.h"
#include "display/shown_measurement.h"
#include "display/export_rows.h"
#include "display/gui/qel_view.h"
#include "engine/measurement_data.h"
#include "engine/measurement_record.h"

namespace {

namespace fs = std::filesystem;

QApplication& App() {
    static int argc = 1;
    static char name[] = "two_channel_view_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

constexpr int kN = 2048;
constexpr int kRate = 20000;

// Two channels through a first-order lowpass of 1 kHz: Pxx white (1e-6 V^2/Hz), Pxy = H Pxx
// and Pyy = |H|^2 Pxx + 1e-9 of the second channel's own noise, so gamma^2 < 1 where |H| is
// small. The series: a sine on channel 1 and the same sine a quarter period later on channel 2
// (an ellipse in XY).
void FillRecord(int averages, int averaging) {
    theRecord.running = 0;
    theRecord.rate = kRate;
    theRecord.samplesPerBlock = kN;
    theRecord.channel1 = 3;
    theRecord.channel2 = 3;
    theRecord.averaging = averaging;
    for (int i = 0; i < kN; ++i) {
        theRecord.timeAxis[i] = double(i) / kRate;
        theRecord.frequencyAxis[i] = double(i) * kRate / kN;
    }
    {
        CSingleLock lock(&seriesLock, true);
        for (int i = 0; i < kN; ++i) {
            const double phase = 2 * std::numbers::pi * 20 * i / kN;
            theRecord.timeSeries1[i] = std::sin(phase);
            theRecord.timeSeries2[i] = 0.5 * std::cos(phase);
        }
        theRecord.triggered = 0;
    }
    {
        CSingleLock lock(&spectrumLock, true);
        for (int k = 0; k < kN / 2; ++k) {
            const double f = double(k) * kRate / kN;
            const std::complex<double> h = 1.0 / std::complex<double>(1.0, f / 1000.0);
            theRecord.spectrum1[k] = k == 0 ? 0.0 : 1e-6;
            theRecord.spectrum2[k] = k == 0 ? 0.0 : std::norm(h) * 1e-6 + 1e-9;
            theRecord.crossRe[k] = k == 0 ? 0.0 : h.real() * 1e-6;
            theRecord.crossIm[k] = k == 0 ? 0.0 : h.imag() * 1e-6;
        }
        theRecord.crossValid = 1;
        theRecord.averagesDone = averages;
    }
    theRecord.samplesAcquired = kN;
}

class TwoChannelViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        char pattern[] = "/tmp/qel-two-channel-view-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        if (!::getenv("QEL_KEEP_PICTURES")) fs::remove_all(m_dir);
    }
    // The view's picture in `mode`, also kept as a PNG in the test's folder.
    QImage Picture(int mode, const char* name, std::shared_ptr<const MeasurementData> value = nullptr) {
        FixedMeasurement document(std::move(value));
        CQELView view(&document);
        view.resize(640, 480);
        view.displayMode = mode;
        const QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        image.save(QString::fromStdString((m_dir / name).string()));
        return image;
    }
    fs::path m_dir;
};

// How many pixels of the picture are neither white nor grey: the curves.
int ColouredPixels(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return count;
}

TEST_F(TwoChannelViewTest, EachModeDrawsItsCurves) {
    FillRecord(10, 0);
    // The gain is drawn in blue, the phase and the coherence in black, XY in blue.
    EXPECT_GT(ColouredPixels(Picture(CQELView::kTransfer, "transfer.png"), qRgb(0, 0, 255)), 400);
    EXPECT_GT(ColouredPixels(Picture(CQELView::kCoherence, "coherence.png"), qRgb(0, 0, 0)), 400);
    EXPECT_GT(ColouredPixels(Picture(CQELView::kXY, "xy.png"), qRgb(0, 0, 255)), 400);
}

// A document's own measurement (a file opened, a run kept) draws the two-channel pictures and
// gives the rows the live record gave for the same block, whatever the record holds later.
TEST_F(TwoChannelViewTest, AMeasurementHeldAsAValueDrawsAndExportsAsTheRecordDid) {
    FillRecord(4, 0);
    theRecord.status = STATUS_RUNNING;
    auto value = std::make_shared<MeasurementData>();
    ASSERT_TRUE(TakeMeasurement(theRecord, *value));
    ASSERT_FALSE(value->crossRe.empty());
    const struct {
        int mode;
        const char* name;
        RowKind kind;
    } modes[] = {{CQELView::kTransfer, "transfer", RowKind::Transfer},
                 {CQELView::kCoherence, "coherence", RowKind::Coherence},
                 {CQELView::kXY, "xy", RowKind::Samples}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        FillRecord(4, 0);
        const QImage live = Picture(m.mode, "live.png");
        const RowSnapshot liveRows = TakeSnapshot(ShownMeasurement(), m.kind, kN);
        // The record goes on to something else; the value does not.
        theRecord.samplesAcquired = 0;
        theRecord.channel2 = 0;
        EXPECT_EQ(Picture(m.mode, "held.png", value), live);
        const RowSnapshot heldRows = TakeSnapshot(ShownMeasurement(value), m.kind, kN);
        EXPECT_EQ(heldRows.column1, liveRows.column1);
        EXPECT_EQ(heldRows.column2, liveRows.column2);
        EXPECT_EQ(heldRows.column3, liveRows.column3);
        EXPECT_EQ(heldRows.column4, liveRows.column4);
    }
}

TEST_F(TwoChannelViewTest, WhatTheModesSayInstead) {
    struct Case {
        const char* what;
        int averages, averaging, channel2, crossValid;
        RowKind kind;
        const char* says;
    };
    const Case cases[] = {
        {"one average", 1, 0, 3, 1, RowKind::Coherence, "needs at least 2 averages"},
        {"one average, transfer", 1, 0, 3, 1, RowKind::Transfer, ""},
        {"peak hold", 5, 2, 3, 1, RowKind::Transfer, "peak hold has no meaning for the cross-spectrum"},
        {"an older file", 5, 0, 3, 0, RowKind::Coherence, "the file has no cross-spectrum"},
        {"one channel", 5, 0, 0, 0, RowKind::Transfer, "needs both channels"},
        {"usable", 5, 0, 3, 1, RowKind::Coherence, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillRecord(c.averages, c.averaging);
        theRecord.channel2 = c.channel2;
        theRecord.crossValid = c.crossValid;
        EXPECT_EQ(CrossModeProblem(ShownMeasurement(), c.kind), c.says);
    }
    // Instead of a line of ones, the sentence: no curve in the picture.
    FillRecord(1, 0);
    const QImage said = Picture(CQELView::kCoherence, "one-average.png");
    FillRecord(10, 0);
    const QImage drawn = Picture(CQELView::kCoherence, "ten-averages.png");
    // The sentence stands in the middle of an empty frame: nothing black in the upper part
    // inside the frame, where the drawn chart has its curve (near 1) and its labels.
    const auto blackAbove = [](const QImage& image) {
        int count = 0;
        for (int y = 1; y < 200; ++y)
            for (int x = 1; x < image.width() - 1; ++x) count += (image.pixel(x, y) & 0xffffff) == 0;
        return count;
    };
    EXPECT_EQ(blackAbove(said), 0);
    EXPECT_GT(blackAbove(drawn), 200);
}

TEST_F(TwoChannelViewTest, TransferRowsAreTheFormula) {
    FillRecord(10, 0);
    const RowSnapshot rows = TakeSnapshot(theRecord, RowKind::Transfer, kN);
    ASSERT_EQ(rows.Rows(), std::size_t{kN / 2 - 1});
    for (std::size_t k = 0; k < rows.Rows(); ++k) {
        const double f = rows.column1[k];
        // 1 / (1 + j f/fc): -10 log10(1 + (f/fc)^2) dB, -atan(f/fc); coherence
        // |H|^2 / (|H|^2 + 1e-3) from the densities above.
        const double h2 = 1.0 / (1.0 + (f / 1000.0) * (f / 1000.0));
        ASSERT_NEAR(rows.column2[k], 10 * std::log10(h2), 1e-9);
        ASSERT_NEAR(rows.column3[k], -std::atan(f / 1000.0) * 180 / std::numbers::pi, 1e-9);
        ASSERT_NEAR(rows.column4[k], h2 / (h2 + 1e-3), 1e-9);
    }
    std::string text;
    AppendRows(rows, '.', text);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "9.76562\t-0.000414156\t-0.559511\t0.999001\r\n");
    // The CSV header names each column.
    RowSnapshot csv = rows;
    csv.format = RowFormat::Csv;
    EXPECT_EQ(CsvHeader(csv), "frequency (Hz),gain (dB),phase (\u00b0),coherence\r\n");
}

TEST_F(TwoChannelViewTest, TriggeredSeriesAreTimedFromTheCrossing) {
    FillRecord(1, 0);
    const QImage plain = Picture(CQELView::kTimeSeries, "untriggered.png");
    {
        CSingleLock lock(&seriesLock, true);
        theRecord.triggered = 1;
        theRecord.triggerPoint = 512.25;
        theRecord.triggerSamples = kN;
    }
    const QImage triggered = Picture(CQELView::kTimeSeries, "triggered.png");
    EXPECT_NE(plain, triggered);  // the axis now starts before 0
    const RowSnapshot rows = TakeSnapshot(theRecord, RowKind::Samples, kN);
    std::string text;
    AppendRows(rows, '.', text);
    // (0 - 512.25) / 20000 s
    EXPECT_EQ(text.substr(0, text.find('\t')), "-0.0256125");
    CSingleLock lock(&seriesLock, true);
    theRecord.triggered = 0;
}

}  // namespace
