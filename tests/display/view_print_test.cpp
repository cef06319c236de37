// Pins down the view's picture on a printed page and on a high-density surface: the window's
// pixels scaled up, with curves that have no gaps and lines as wide as the scale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "display/gui/qel_view.h"
#include "display/shown_measurement.h"
#include "engine/measurement_record.h"
#include "platform/cdc.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "view_print_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: torn down among the other static objects at exit, the application
    // would run Qt's clean-up routines after parts of Qt are already gone.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kBlack = 0xFF000000;

// The window is 384 x 288 pixels and the page 4 x 3 inches at 600 dpi: 2400 x 1800 dots,
// 600 / 96 = 6.25 dots for each window pixel, the scale of a 96 dpi screen on paper.
constexpr int kWidth = 384;
constexpr int kHeight = 288;
constexpr int kDpi = 600;
constexpr double kScale = 6.25;

// One channel of 4,096 samples: a sine of 3 periods, so the curve is steep and flat in turn,
// with every column of the chart crossed by several samples.
void FillRecord() {
    const int n = 4096;
    const int rate = 10000;
    theRecord.rate = rate;
    theRecord.samplesPerBlock = n;
    theRecord.channel1 = 1;
    theRecord.channel2 = 0;
    CSingleLock lock(&seriesLock, true);
    for (int i = 0; i < n; ++i) {
        theRecord.timeAxis[i] = double(i) / rate;
        theRecord.timeSeries1[i] = std::sin(2 * std::numbers::pi * 3 * i / n);
    }
    theRecord.samplesAcquired = n;
}

// Lengths of the runs of `colour` along column x (vertical) or row y (horizontal).
std::vector<int> Runs(const QImage& image, QRgb colour, int fixed, bool vertical) {
    std::vector<int> runs;
    const int length = vertical ? image.height() : image.width();
    int run = 0;
    for (int i = 0; i <= length; ++i) {
        const bool on = i < length && (vertical ? image.pixel(fixed, i) : image.pixel(i, fixed)) == colour;
        if (on) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    return runs;
}

// First and last column holding `colour`.
std::pair<int, int> ColumnSpan(const QImage& image, QRgb colour) {
    int first = image.width(), last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (!Runs(image, colour, x, true).empty()) {
            first = std::min(first, x);
            last = x;
        }
    }
    return {first, last};
}

class ViewPrintTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }
    void SetUp() override {
        FillRecord();
        view.resize(kWidth, kHeight);
    }
    void TearDown() override { theRecord.samplesAcquired = 0; }

    // The window's picture as a paint at a pixel ratio of 1 draws it.
    QImage Screen() {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        CDC dc(&image);
        view.OnDraw(&dc);
        return image;
    }

    FixedMeasurement document;
    CQELView view{&document};
};

}  // namespace

TEST_F(ViewPrintTest, APrintedPageIsTheWindowScaledUpWithoutGaps) {
    QImage page(2400, 1800, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        view.DrawPage(painter, page.rect(), kDpi);
    }
    const QImage screen = Screen();

    // The curve spans the same columns as on the screen, scaled (the printed line also covers
    // the end pixel that the screen leaves out, and its square end a little beyond).
    const auto [screenFirst, screenLast] = ColumnSpan(screen, kBlue);
    const auto [first, last] = ColumnSpan(page, kBlue);
    ASSERT_LT(screenFirst, screenLast);
    EXPECT_NEAR(first, screenFirst * kScale, kScale);
    EXPECT_NEAR(last + 1, (screenLast + 1) * kScale, 2 * kScale);

    // Every column inside it has curve dots, at least one stretch of them as thick as a
    // window pixel (6.25 dots: 6 or 7 of them); a hairline of the printer's own dots, or a
    // curve shifted apart at its turns, would leave columns without.
    // (Only the corners of the square ends reach the columns outside the screen's cells.)
    for (int x = first; x <= last; ++x) {
        const std::vector<int> runs = Runs(page, kBlue, x, true);
        ASSERT_FALSE(runs.empty()) << "gap in the curve at column " << x;
        if (x >= std::ceil(screenFirst * kScale) && x < (screenLast + 1) * kScale) {
            EXPECT_GE(*std::max_element(runs.begin(), runs.end()), 6) << "column " << x;
        }
    }

    // The frame's top edge, in the middle of the chart: one window pixel, 6 or 7 dots.
    const std::vector<int> frame = Runs(page, kBlack, page.width() / 2, true);
    ASSERT_FALSE(frame.empty());
    EXPECT_GE(frame.front(), 6);
    EXPECT_LE(frame.front(), 7);

    // Seen at the middle of each window pixel's cell, the page is the window: lines, curve
    // and text (whose glyphs are drawn at the larger size, so a few edge pixels differ).
    int same = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const QRgb printed = page.pixel(int((x + 0.5) * kScale), int((y + 0.5) * kScale));
            same += printed == screen.pixel(x, y);
        }
    }
    EXPECT_GT(same, kWidth * kHeight * 99 / 100);
}

TEST_F(ViewPrintTest, AtPixelRatioTwoEveryLineIsTwoPixelsWide) {
    QImage image(2 * kWidth, 2 * kHeight, QImage::Format_RGB32);
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::white);
    {
        CDC dc(&image);
        view.OnDraw(&dc);
    }
    image.setDevicePixelRatio(1.0);

    // Sloped parts of the curve as wide as the parts along an axis: no run of curve pixels
    // across a column or a row is a single pixel.
    const auto [first, last] = ColumnSpan(image, kBlue);
    ASSERT_LT(first, last);
    for (int x = first; x <= last; ++x) {
        const std::vector<int> runs = Runs(image, kBlue, x, true);
        ASSERT_FALSE(runs.empty()) << "gap in the curve at column " << x;
        EXPECT_GE(*std::min_element(runs.begin(), runs.end()), 2) << "column " << x;
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int run : Runs(image, kBlue, y, false)) EXPECT_GE(run, 2) << "row " << y;
    }
    // The window's picture doubled: each pixel of the ratio-1 picture is the colour at the
    // middle of its 2 x 2 cell, but for a few glyph edges.
    const QImage screen = Screen();
    int same = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) same += image.pixel(2 * x + 1, 2 * y + 1) == screen.pixel(x, y);
    }
    EXPECT_GT(same, kWidth * kHeight * 99 / 100);
}

TEST_F(ViewPrintTest, AtPixelRatioOneThePictureIsUnchanged) {
    // The window's picture of this record, pixel for pixel as the drawing context has always
    // made it: the SHA-256 of its pixels, taken from the drawing before lines learnt to scale.
    const QImage screen = Screen();
    const QByteArray pixels(reinterpret_cast<const char*>(screen.constBits()), screen.sizeInBytes());
    EXPECT_EQ(QCryptographicHash::hash(pixels, QCryptographicHash::Sha256).toHex().toStdString(),
              "cbf43a41f11300f284aa660009501c1f6a9f1b94fba753e8a79615adf7eabe38");
}
