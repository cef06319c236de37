// Pins down the picture of every display mode (and every spectrum unit) with both channels on,
// pixel for pixel: a paint that keeps work from one block to the next must draw exactly what a
// paint from scratch draws, on the first paint of a block and on every later one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>

#include "display/gui/qel_view.h"
#include "display/shown_measurement.h"
#include "engine/measurement_record.h"
#include "platform/cdc.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "view_mode_pictures_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);  // never destroyed, as in view_test
    return *app;
}

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kRate = 10000;
constexpr int kSamples = 4096;

// A uniform value in [-0.5, 0.5) from a fixed 64-bit linear congruential sequence, the same on
// every machine (the standard library's distributions are not).
double Uniform(std::uint64_t& state) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
}

// Channel 1: a 1.5 V sine at 1 kHz over 0.2 V, with 10 mV of noise and a 5 % second harmonic;
// channel 2: a 0.3 V cosine at 2.3 kHz with 1 mV of noise. Spectra of a 1/f shape with ripple.
// `seed` varies the noise, so two blocks differ in every sample.
void FillRecord(std::uint64_t seed) {
    theRecord.rate = kRate;
    theRecord.samplesPerBlock = kSamples;
    theRecord.channel1 = 2;
    theRecord.channel2 = 1;
    for (int i = 0; i < kSamples; ++i) {
        theRecord.timeAxis[i] = double(i) / kRate;
        theRecord.frequencyAxis[i] = double(i) * kRate / kSamples;
    }
    std::uint64_t state = seed;
    {
        CSingleLock lock(&seriesLock, true);
        for (int i = 0; i < kSamples; ++i) {
            const double t = double(i) / kRate;
            theRecord.timeSeries1[i] = 0.2 + 1.5 * std::sin(2 * std::numbers::pi * 1000 * t) +
                                       0.075 * std::sin(2 * std::numbers::pi * 2000 * t) +
                                       0.02 * Uniform(state);
            theRecord.timeSeries2[i] =
                0.3 * std::cos(2 * std::numbers::pi * 2300 * t) + 0.002 * Uniform(state);
        }
        ++theRecord.seriesSerial;  // a new block, as the worker publishes it
    }
    {
        CSingleLock lock(&spectrumLock, true);
        for (int i = 0; i < kSamples / 2; ++i) {
            theRecord.spectrum1[i] = i == 0 ? 0.0 : 1e-3 / i * (1.5 + Uniform(state));
            theRecord.spectrum2[i] = i == 0 ? 0.0 : 1e-6 / i * (1.5 + Uniform(state));
        }
        theRecord.averagesDone = 3;
        ++theRecord.spectrumSerial;
    }
    theRecord.samplesAcquired = kSamples;
}

std::string PictureHash(CQELView& view, const std::string& name) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        CDC dc(&image);
        view.OnDraw(&dc);
    }
    // To look at the pictures: QEL_PICTURE_DIR names a folder of one's own for them.
    if (const char* dir = std::getenv("QEL_PICTURE_DIR"))
        image.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromStdString(name) + ".png"));
    const QByteArray pixels(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    return QCryptographicHash::hash(pixels, QCryptographicHash::Sha256).toHex().toStdString();
}

struct Case {
    const char* name;
    int mode;
    SpectrumUnit unit;
    std::uint64_t seed;
    // SHA-256 of the pixels, taken from the view as it painted before anything was kept from
    // one paint to the next (one of them since changed on purpose, as noted there).
    const char* hash;
};

const Case kCases[] = {
    {"time_series", CQELView::kTimeSeries, SpectrumUnit::kPowerDensity, 1,
     "52518311518213de7479a8dad4f160ad9146b38e004dcbda9a0cee4dc7162ff7"},
    {"spectrum", CQELView::kSpectrum, SpectrumUnit::kPowerDensity, 1,
     "4a0cd68f6a3fbbd3a4dadc2cf7139a77dacb3c4a732cd29f468882d9b94ba027"},
    {"spectrum_amplitude_density", CQELView::kSpectrum, SpectrumUnit::kAmplitudeDensity, 1,
     "df64760eedc2bfa5437b0c1738a56130a37d3f027690d15d014d7227d8c373a7"},
    {"spectrum_dbv_density", CQELView::kSpectrum, SpectrumUnit::kDecibelDensity, 1,
     "13a2e421a989b15373e851aefb75790e2309fe4750b8ebbf11e327aaa24504e1"},
    {"spectrum_dbv", CQELView::kSpectrum, SpectrumUnit::kDecibelTone, 1,
     "214e22eed4b199e51145ee90ce9d4bb4f80f41cf704c8c1f0adea16d430d8fcd"},
    // The line of channel 2 reads A=0.2121 V (0.3 / sqrt 2 = 0.212132) since the sine fit
    // refines it; the window's estimate alone printed 0.2122 V (hash 4381388517fa...).
    {"statistics", CQELView::kStatistics, SpectrumUnit::kPowerDensity, 1,
     "ecc1b8e33c3c588e7dc1c4e797618df67e453e27da73a461d02f56f1ab383d2e"},
    // Another block after the first: nothing of the first may show.
    {"statistics_second_block", CQELView::kStatistics, SpectrumUnit::kPowerDensity, 2,
     "5bae18cdb29619971d06eb41e1116c07517786568ca360a2a756c9fa9275a9a3"},
    {"spectrum_second_block", CQELView::kSpectrum, SpectrumUnit::kPowerDensity, 2,
     "f4fc61c0d04da554c17220644f4545654184f4faf72139d9b668ea58f68a0e80"},
};

}  // namespace

TEST(ViewModePictures, EveryModeDrawsTheSamePictureOnEveryPaint) {
    App();
    FixedMeasurement doc;
    CQELView view(&doc);
    view.resize(kWidth, kHeight);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FillRecord(c.seed);
        view.displayMode = c.mode;
        view.spectrumUnit = c.unit;
        // The first paint of a block and a repaint of the same block.
        const std::string first = PictureHash(view, c.name);
        EXPECT_EQ(first, c.hash);
        EXPECT_EQ(PictureHash(view, c.name), first);
    }
    theRecord.samplesAcquired = 0;
}

// A running view's tick has a new block's points or statistics made on a thread of its own and
// repaints once they are kept: the paint then only draws, and draws exactly the same picture.
TEST(ViewModePictures, ABlockMadeOffTheUserInterfaceThreadDrawsTheSamePicture) {
    App();
    FixedMeasurement doc;
    CQELView view(&doc);
    view.resize(kWidth, kHeight);
    for (const Case& c : kCases) {
        if (c.mode == CQELView::kTimeSeries) continue;  // nothing to make: the paint draws the series
        SCOPED_TRACE(c.name);
        FillRecord(c.seed);
        view.displayMode = c.mode;
        view.spectrumUnit = c.unit;
        ASSERT_TRUE(view.PrepareShownBlock());
        while (view.PreparingBlock()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_FALSE(view.PrepareShownBlock()) << "the block is kept: nothing more to make";
        EXPECT_EQ(PictureHash(view, c.name), c.hash);
    }
    // A block held as a value is not the running record's: nothing is made off the thread.
    auto value = std::make_shared<MeasurementData>();
    ASSERT_TRUE(TakeMeasurement(theRecord, *value));
    FixedMeasurement held(std::move(value));
    CQELView valueView(&held);
    valueView.displayMode = CQELView::kStatistics;
    EXPECT_FALSE(valueView.PrepareShownBlock());
    theRecord.samplesAcquired = 0;
}
