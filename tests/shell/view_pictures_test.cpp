// Pins down the pictures of a window whose document shows the live measurement: the time series,
// spectrum and statistics modes of a two-channel block, pixel for pixel; and that the same block
// held as a value of the document's own draws the same pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QImage>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "display/gui/qel_view.h"
#include "display/shown_measurement.h"
#include "engine/measurement_data.h"
#include "engine/measurement_record.h"
#include "shell/qel_doc.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "view_pictures_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: torn down among the other static objects at exit, the application
    // would run Qt's clean-up routines after parts of Qt are already gone.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

constexpr int kWidth = 480;
constexpr int kHeight = 360;

// A published block of 2,048 samples at 20,000 samples/s, both channels, three averages: input 1
// a 1 V sine of 25 periods with a little deterministic noise, input 5 a square wave of 0.5 V;
// spectra as a line on a falling floor, bin 0 cleared as the worker leaves it.
void FillRecord() {
    const int n = 2048;
    const int rate = 20000;
    theRecord.running = 0;
    theRecord.rate = rate;
    theRecord.samplesPerBlock = n;
    theRecord.channel1 = 1;
    theRecord.channel2 = 1;
    theRecord.window = 0;
    for (int i = 0; i < n; ++i) {
        theRecord.timeAxis[i] = double(i) / rate;
        theRecord.frequencyAxis[i] = double(i) * rate / n;
    }
    std::uint32_t state = 12345;
    auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return (double(state >> 8) / double(1u << 24) - 0.5) * 0.02;
    };
    {
        CSingleLock lock(&seriesLock, true);
        for (int i = 0; i < n; ++i) {
            const double phase = 2 * std::numbers::pi * 25 * i / n;
            theRecord.timeSeries1[i] = std::sin(phase) + noise();
            theRecord.timeSeries2[i] = (i / 64) % 2 ? 0.5 : -0.5;
        }
    }
    {
        CSingleLock lock(&spectrumLock, true);
        for (int i = 0; i < n / 2; ++i) {
            theRecord.spectrum1[i] = i == 0 ? 0.0 : (i == 25 ? 0.05 : 1e-6 / i);
            theRecord.spectrum2[i] = i == 0 ? 0.0 : ((i / 16) % 2 ? 1e-4 : 1e-7) / i;
        }
        theRecord.averagesDone = 3;
    }
    theRecord.samplesAcquired = n;
}

std::string PictureHash(CQELView& view) {
    const QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QByteArray pixels(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    return QCryptographicHash::hash(pixels, QCryptographicHash::Sha256).toHex().toStdString();
}

struct ModeCase {
    int mode;
    const char* sha256;
};

class ViewPicturesTest : public ::testing::TestWithParam<ModeCase> {
protected:
    static void SetUpTestSuite() { App(); }
};

TEST_P(ViewPicturesTest, ALiveDocumentDrawsThePictureItAlwaysDrew) {
    FillRecord();
    CQELDoc doc;
    CQELView view(&doc);
    view.resize(kWidth, kHeight);
    if (GetParam().mode == CQELView::kSpectrum) view.OnSpectrum();
    if (GetParam().mode == CQELView::kStatistics) view.OnStatistics();
    EXPECT_EQ(PictureHash(view), GetParam().sha256);
}

TEST_P(ViewPicturesTest, TheSameBlockHeldAsAValueDrawsTheSamePicture) {
    FillRecord();
    theRecord.status = STATUS_RUNNING;
    auto value = std::make_shared<MeasurementData>();
    ASSERT_TRUE(TakeMeasurement(theRecord, *value));
    // The record goes on to other things; the value does not.
    theRecord.samplesAcquired = 0;
    FixedMeasurement held(std::move(value));
    CQELView view(&held);
    view.resize(kWidth, kHeight);
    view.displayMode = GetParam().mode;
    EXPECT_EQ(PictureHash(view), GetParam().sha256);
}

// The SHA-256 of each picture's pixels, taken from the program before documents held
// measurements of their own.
INSTANTIATE_TEST_SUITE_P(
    Modes, ViewPicturesTest,
    ::testing::Values(
        ModeCase{CQELView::kTimeSeries, "712046c0b473f360786074c7b701f9287e39332a720d4c6d423d0048a2492332"},
        ModeCase{CQELView::kSpectrum, "390a3fff1c730efc4088418130d501b134d5a2003adb2399d2437cd135f800f5"},
        ModeCase{CQELView::kStatistics, "5e1af18fd005b34e2678053e968126ea267202f276bf497c5308e297ecd72375"}));

}  // namespace
