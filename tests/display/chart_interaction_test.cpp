// Pins down zoom, pan, cursors and readouts of the measurement view, driven offscreen by real
// widget events (mouse, wheel, keys): where the picture lands, what the status bar is told, and
// that an untouched view (or one sent Home) draws exactly the picture it always has.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/power_spectrum.h"
#include "display/chart_zoom.h"
#include "display/gui/offscreen_dc.h"
#include "display/gui/qel_view.h"
#include "display/readout_text.h"
#include "display/shown_measurement.h"
#include "engine/measurement_record.h"
#include "platform/cdc.h"
#include "platform/cmd_ui.h"
#include "plot/plot.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "chart_interaction_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr int kRate = 10000;

// A published block of n samples: channel 1 a 1 V sine of 4 periods per block, channel 2 half a
// volt of cosine (when on); spectra falling as 1/k with bin 0 cleared.
void FillRecord(int n, int channel2, double gain = 1.0) {
    theRecord.rate = kRate;
    theRecord.samplesPerBlock = n;
    theRecord.channel1 = 1;
    theRecord.channel2 = channel2;
    for (int i = 0; i < n; ++i) {
        theRecord.timeAxis[i] = double(i) / kRate;
        theRecord.frequencyAxis[i] = double(i) * kRate / n;
    }
    {
        CSingleLock lock(&seriesLock, true);
        for (int i = 0; i < n; ++i) {
            const double phase = 2 * std::numbers::pi * 4 * i / n;
            theRecord.timeSeries1[i] = gain * std::sin(phase);
            theRecord.timeSeries2[i] = gain * 0.5 * std::cos(phase);
        }
    }
    {
        CSingleLock lock(&spectrumLock, true);
        for (int i = 0; i < n / 2; ++i) {
            theRecord.spectrum1[i] = i == 0 ? 0.0 : 1e-3 / i;
            theRecord.spectrum2[i] = i == 0 ? 0.0 : 1e-5 / i;
        }
        theRecord.averagesDone = 1;
    }
    theRecord.samplesAcquired = n;
}

void ClearRecord() {
    theRecord.samplesAcquired = 0;
    theRecord.running = 0;
    theRecord.channel1 = theRecord.channel2 = 0;
}

void Wheel(QWidget* widget, QPointF at, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// The pointer moving over the widget with no button held (QTest moves the system cursor for
// that, which reaches no widget offscreen).
void Hover(QWidget* widget, QPoint at) {
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

bool Same(const QImage& a, const QImage& b) { return a == b; }

class ChartInteractionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }
    void SetUp() override {
        ClearRecord();
        view.resize(kWidth, kHeight);
    }
    void TearDown() override { ClearRecord(); }

    // A window paint. A zoom about the pointer may ask for one more to pin the pointed value.
    QImage Grab() {
        view.grab();
        return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    const ChartPlacement& Placed(int chart) { return view.Navigator().Placement(chart); }
    QPoint Middle(int chart) {
        const ChartPlacement& p = Placed(chart);
        return QPoint((p.left + p.right) / 2, (p.top + p.bottom) / 2);
    }

    FixedMeasurement doc;
    CQELView view{&doc};
};

// The picture as the view drew it before it could zoom: for each chart a CPlot on the off-screen
// surface, the series added, titles set, drawn; nothing else.
QImage ClassicPicture(int mode, bool two) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc(&image);
    {
        COffscreenDC surface(&dc);
        const CRect client(0, 0, kWidth, kHeight);
        CRect upper = client, lower = client;
        if (two) upper.bottom = lower.top = kHeight / 2;
        auto chart = [&](const CRect& area, int which) {
            CPlot plot(surface, area);
            const int n = theRecord.samplesPerBlock;
            std::vector<double> x, y;
            if (mode == CQELView::kSpectrum) {
                const int points = SpectrumPoints(n, theRecord.frequencyAxis,
                                                  which == 1 ? theRecord.spectrum1 : theRecord.spectrum2, x, y);
                plot.AddSeries(points, x.data(), y.data(), PLOT_LINE, RGB(0, 0, 0), PDT_DOUBLE, PDT_DOUBLE, 1, 1,
                               nullptr, nullptr);
                plot.SetTitles("frequency [Hz]", QString::fromUtf8("Spetrum [V²/Hz]"));
            } else {
                plot.AddSeries(n, theRecord.timeAxis, which == 1 ? theRecord.timeSeries1 : theRecord.timeSeries2,
                               PLOT_LINE, which == 1 ? RGB(0, 0, 255) : RGB(0, 0, 0), PDT_DOUBLE, PDT_DOUBLE, 1, 1,
                               nullptr, nullptr);
                plot.SetTitles("time [s]", "Amplitude [V]");
            }
            plot.Draw();
        };
        if (two) chart(lower, 2);
        chart(upper, 1);
    }
    return image;
}

QImage Drawn(CQELView& view) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc(&image);
    view.OnDraw(&dc);
    return image;
}

TEST_F(ChartInteractionTest, UntouchedAndSentHomeTheViewDrawsTheClassicPicture) {
    for (int mode : {CQELView::kTimeSeries, CQELView::kSpectrum}) {
        for (bool two : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (two ? " two charts" : " one chart"));
            FillRecord(4096, two ? 5 : 0);
            if (mode == CQELView::kSpectrum) view.OnSpectrum(); else view.OnTimeSeries();
            const QImage classic = ClassicPicture(mode, two);
            ASSERT_TRUE(Same(Drawn(view), classic));
            const QImage untouched = Grab();

            Wheel(&view, Middle(0), 240);
            QTest::mouseClick(&view, Qt::LeftButton);  // a click without a drag changes nothing
            EXPECT_FALSE(Same(Grab(), untouched));
            QTest::keyClick(&view, Qt::Key_Home);
            EXPECT_TRUE(Same(Grab(), untouched));
            EXPECT_TRUE(Same(Drawn(view), classic));

            Wheel(&view, Middle(0), -120, Qt::ControlModifier);
            EXPECT_FALSE(Same(Grab(), untouched));
            QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, Middle(0));
            QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, Middle(0));
            EXPECT_TRUE(Same(Grab(), untouched));
        }
    }
}

TEST_F(ChartInteractionTest, WheelKeepsThePointedValueUnderThePointer) {
    FillRecord(4096, 0);
    Grab();
    for (int delta : {120, 360, -120}) {
        SCOPED_TRACE(delta);
        const AxisSpan before = Placed(0).XSpan();
        const QPoint at(Placed(0).left + (Placed(0).right - Placed(0).left) / 3, Middle(0).y());
        const double pointed = Placed(0).WorldX(at.x());
        Wheel(&view, at, delta);
        Grab();
        // One notch scales the span by 0.8; the value under the pointer is back under it to
        // within a pixel's truncation.
        EXPECT_NEAR(Placed(0).XSpan().Width(), before.Width() * std::pow(0.8, delta / 120.0), 1e-12);
        EXPECT_NEAR(Placed(0).PixelX(pointed), at.x(), 1.0);
    }
    const AxisSpan xBefore = Placed(0).XSpan();
    const AxisSpan yBefore = Placed(0).YSpan();
    const QPoint at = Middle(0) + QPoint(0, 30);
    const double pointed = Placed(0).WorldY(at.y());
    Wheel(&view, at, 120, Qt::ControlModifier);
    Grab();
    EXPECT_EQ(Placed(0).XSpan(), xBefore);  // Ctrl: y only
    EXPECT_NEAR(Placed(0).YSpan().Width(), yBefore.Width() * 0.8, 1e-12);
    EXPECT_NEAR(Placed(0).PixelY(pointed), at.y(), 1.0);
}

TEST_F(ChartInteractionTest, RubberBandLandsOnTheRangeOfItsPixels) {
    FillRecord(4096, 0);
    Grab();
    const ChartPlacement before = Placed(0);
    const QPoint from(before.left + 60, before.top + 40), to(before.left + 180, before.top + 120);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, to);
    QTest::mouseMove(&view, (from + to) / 2);
    QTest::mouseMove(&view, from);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, from);
    Grab();
    // The band's corners in the world of the drawing it was drawn on, ordered; the chart then
    // shows exactly that range (not widened to ticks).
    EXPECT_DOUBLE_EQ(Placed(0).xMin, before.WorldX(from.x()));
    EXPECT_DOUBLE_EQ(Placed(0).xMax, before.WorldX(to.x()));
    EXPECT_DOUBLE_EQ(Placed(0).yMin, before.WorldY(to.y()));
    EXPECT_DOUBLE_EQ(Placed(0).yMax, before.WorldY(from.y()));

    // Backspace steps back to the automatic range the band was drawn on.
    QTest::keyClick(&view, Qt::Key_Backspace);
    Grab();
    EXPECT_EQ(Placed(0).XSpan(), before.XSpan());
    EXPECT_FALSE(view.Navigator().Zoomed());
}

TEST_F(ChartInteractionTest, DragWithMiddleOrRightButtonPansAndKeysZoomAndPan) {
    FillRecord(4096, 0);
    Grab();
    QTest::keyClick(&view, Qt::Key_Plus);
    Grab();
    const AxisSpan zoomed = Placed(0).XSpan();
    for (Qt::MouseButton button : {Qt::MiddleButton, Qt::RightButton}) {
        SCOPED_TRACE(button);
        const AxisSpan before = Placed(0).XSpan();
        const double perPixel = 1 / Placed(0).xScale;
        QTest::mousePress(&view, button, Qt::NoModifier, Middle(0));
        QTest::mouseMove(&view, Middle(0) + QPoint(-40, 0));
        QTest::mouseRelease(&view, button, Qt::NoModifier, Middle(0) + QPoint(-40, 0));
        Grab();
        // The picture follows the pointer 40 pixels left: the span moves 40 pixels' worth right.
        EXPECT_NEAR(Placed(0).xMin, before.lo + 40 * perPixel, 1e-12);
        EXPECT_NEAR(Placed(0).XSpan().Width(), zoomed.Width(), 1e-12);
    }
    const AxisSpan before = Placed(0).XSpan();
    QTest::keyClick(&view, Qt::Key_Left);
    Grab();
    EXPECT_NEAR(Placed(0).xMin, before.lo - 0.1 * before.Width(), 1e-12);
    QTest::keyClick(&view, Qt::Key_Minus);
    Grab();
    EXPECT_NEAR(Placed(0).XSpan().Width(), 2 * before.Width(), 1e-12);
}

TEST_F(ChartInteractionTest, TwoChartsShareXAndKeepTheirOwnY) {
    FillRecord(4096, 5);
    Grab();
    const AxisSpan upperY = Placed(0).YSpan();
    Wheel(&view, Middle(1), 240);
    Grab();
    EXPECT_EQ(Placed(0).XSpan(), Placed(1).XSpan());
    EXPECT_NE(Placed(0).XSpan(), (AxisSpan{0, 0.5}));
    const AxisSpan lowerY = Placed(1).YSpan();
    Wheel(&view, Middle(1), 120, Qt::ControlModifier);
    Grab();
    EXPECT_EQ(Placed(0).YSpan(), upperY);
    EXPECT_NE(Placed(1).YSpan(), lowerY);
    EXPECT_EQ(Placed(0).XSpan(), Placed(1).XSpan());
}

TEST_F(ChartInteractionTest, ZoomHoldsAcrossRefreshesAndBlocksAndModeSwitchReturnsToAuto) {
    FillRecord(4096, 0);
    Grab();
    Wheel(&view, Middle(0), 360);
    Grab();
    const AxisSpan zoomed = Placed(0).XSpan();
    // A run delivers a new block and the refresh timer repaints.
    theRecord.running = 1;
    FillRecord(4096, 0, 3.0);
    theRecord.running = 1;
    view.OnTimer();
    Grab();
    EXPECT_EQ(Placed(0).XSpan(), zoomed);
    theRecord.running = 0;

    view.OnSpectrum();
    EXPECT_FALSE(view.Navigator().Zoomed());
    EXPECT_TRUE(Same(Drawn(view), ClassicPicture(CQELView::kSpectrum, false)));
    view.OnTimeSeries();
    EXPECT_TRUE(Same(Drawn(view), ClassicPicture(CQELView::kTimeSeries, false)));
}

TEST_F(ChartInteractionTest, ZoomedPictureIsTheSameInTheWindowAndOnAnImage) {
    // What --png and the printer draw: OnDraw of the same view, zoom included.
    FillRecord(4096, 5);
    Grab();
    Wheel(&view, Middle(0), 480);
    view.OnCursors();
    const QImage window = Grab();
    EXPECT_TRUE(Same(Drawn(view), window));
    EXPECT_FALSE(Same(window, ClassicPicture(CQELView::kTimeSeries, true)));
}

TEST_F(ChartInteractionTest, PrintingLeavesTheWindowsPixelsToTheMouse) {
    // A page is laid out in printer units; the mouse must go on working in the window's.
    FillRecord(4096, 0);
    Grab();
    Wheel(&view, Middle(0), 240);
    Grab();
    const ChartPlacement before = Placed(0);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("page.pdf"));
    ASSERT_TRUE(view.PrintPage(printer));
    EXPECT_EQ(Placed(0).left, before.left);
    EXPECT_EQ(Placed(0).xScale, before.xScale);
    EXPECT_EQ(Placed(0).XSpan(), before.XSpan());
}

TEST_F(ChartInteractionTest, PointerReadoutShowsTheNearestSample) {
    QSignalSpy spy(&view, &CQELView::readoutChanged);
    FillRecord(64, 0);
    Grab();
    // Sample 10 of a 10 kHz block: t = 1 ms, sin(2π · 4 · 10 / 64) = -0.707107 V.
    Hover(&view, QPoint(int(std::lround(Placed(0).PixelX(0.001))), Middle(0).y()));
    EXPECT_EQ(view.Readout().toStdString(), "t = 1.000 ms  V = -707.11 mV");
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(spy.last().at(0).toString(), view.Readout());
    EXPECT_EQ(view.StatusText(), view.Readout());  // the status bar's text, cursors off

    view.OnSpectrum();
    Grab();
    // Bin 8 of 64 at 10 kHz: 1250 Hz, power 1e-3 / 8.
    Hover(&view, QPoint(int(std::lround(Placed(0).PixelX(std::log10(1250.0)))), Middle(0).y()));
    EXPECT_EQ(view.Readout().toStdString(), "f = 1.250 kHz  0.000125 V²/Hz");
}

TEST_F(ChartInteractionTest, CursorsReadDifferencesAndFollowADrag) {
    FillRecord(64, 5);
    Grab();
    CCmdUI ui(new QAction(&view));
    view.OnUpdateCursors(&ui);
    EXPECT_FALSE(ui.Action()->isChecked());
    view.OnCursors();
    view.OnUpdateCursors(&ui);
    EXPECT_TRUE(ui.Action()->isChecked());
    view.Navigator().SetCursor(0, 0.0010);  // sample 10
    view.Navigator().SetCursor(1, 0.0022);  // sample 22: 1.2 ms later, 1/Δt = 833.3 Hz
    Grab();
    // Channel 1: sin(2π·4·10/64) = sin(225°) = -0.70711, sin(2π·4·22/64) = sin(135°) = 0.70711
    // (ΔV 1.41421); channel 2, half the cosines: -0.35355 both (ΔV 0, not a rounding residue).
    EXPECT_EQ(view.Readout().toStdString(),
              std::string("1: A: t = 1.000 ms  V = -707.11 mV   B: t = 2.200 ms  V = 707.11 mV   "
                                "Δt = 1.200 ms  1/Δt = 833.3 Hz  ΔV = 1.4142 V   |   "
                                "2: A: t = 1.000 ms  V = -353.55 mV   B: t = 2.200 ms  V = -353.55 mV   "
                                "Δt = 1.200 ms  1/Δt = 833.3 Hz  ΔV = 0.0000 V"));
    // Drag cursor B by its line in the lower chart to the pixel of 4 ms.
    const QPoint on(int(std::lround(Placed(1).PixelX(0.0022))), Middle(1).y());
    const QPoint to(int(std::lround(Placed(1).PixelX(0.004))), Middle(1).y());
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, on);
    QTest::mouseMove(&view, to);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, to);
    Grab();
    EXPECT_DOUBLE_EQ(view.Navigator().Cursor(1), Placed(1).WorldX(to.x()));
    EXPECT_FALSE(view.Navigator().Zoomed());  // a cursor drag is no rubber band
    EXPECT_TRUE(view.Readout().contains(QString::fromUtf8("B: t = 4.000 ms")));

    // The status bar keeps a short readout: the value under the pointer, as with the cursors
    // off, while the long one (in the marker table) stays the view's readout.
    QSignalSpy status(&view, &CQELView::statusTextChanged);
    Hover(&view, QPoint(int(std::lround(Placed(0).PixelX(0.001))), Middle(0).y()));
    EXPECT_EQ(view.StatusText().toStdString(), "t = 1.000 ms  V = -707.11 mV");
    ASSERT_FALSE(status.isEmpty());
    EXPECT_TRUE(view.Readout().startsWith(QStringLiteral("1: A: ")));
    view.OnCursors();  // off: both go
    EXPECT_TRUE(view.Readout().isEmpty());
    EXPECT_TRUE(view.StatusText().isEmpty());
}

TEST_F(ChartInteractionTest, BandPowerOfWhiteNoiseIsItsDeviation) {
    // A white-noise block through the acquisition's spectrum; cursors on the first and last bin
    // the chart shows. By Parseval the band gives the population deviation less the Nyquist bin.
    const int n = 4096;
    FillRecord(n, 0);
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0, 0.02);
    std::vector<double> x(n), data(n);
    for (double& v : x) v = noise(rng);
    data = x;
    PowerSpectrum(n, data.data(), double(kRate) / n);
    for (int k = 0; k < n / 2; ++k) theRecord.spectrum1[k] = data[2 * k + 1];
    double mean = 0, nyquist = 0;
    for (int i = 0; i < n; ++i) {
        mean += x[i] / n;
        nyquist += (i % 2 ? -x[i] : x[i]) / n;
    }
    double variance = 0;
    for (double v : x) variance += (v - mean) * (v - mean) / n;
    const double expected = std::sqrt(variance - nyquist * nyquist);

    view.OnSpectrum();
    Grab();
    view.OnCursors();
    view.Navigator().SetCursor(0, std::log10(theRecord.frequencyAxis[1]));
    view.Navigator().SetCursor(1, std::log10(theRecord.frequencyAxis[n / 2 - 1]));
    Grab();
    const QString band = QString::fromStdString("band = " + EngineeringText(expected, 4, "V") + " rms");
    EXPECT_TRUE(view.Readout().endsWith(band)) << view.Readout().toStdString() << " / " << band.toStdString();
    EXPECT_NEAR(expected, 0.02, 0.001);
}

TEST_F(ChartInteractionTest, PeakPutsCursorAOnEachLowerPeakInTurn) {
    FillRecord(64, 0);
    {
        CSingleLock lock(&spectrumLock, true);
        for (int k = 1; k < 32; ++k) theRecord.spectrum1[k] = 1e-8;
        theRecord.spectrum1[5] = 1e-4;   // 781.25 Hz
        theRecord.spectrum1[12] = 1e-3;  // 1875 Hz
        theRecord.spectrum1[20] = 1e-5;  // 3125 Hz
    }
    view.OnSpectrum();
    Grab();
    for (double f : {1875.0, 781.25, 3125.0}) {
        QTest::keyClick(&view, Qt::Key_P);
        EXPECT_TRUE(view.Navigator().CursorsOn());
        EXPECT_DOUBLE_EQ(view.Navigator().Cursor(0), std::log10(f));
    }
}

TEST_F(ChartInteractionTest, PeakStartsAgainFromTheHighestAfterANewBlock) {
    FillRecord(64, 0);
    {
        CSingleLock lock(&spectrumLock, true);
        for (int k = 1; k < 32; ++k) theRecord.spectrum1[k] = 1e-8;
        theRecord.spectrum1[5] = 1e-4;   // 781.25 Hz
        theRecord.spectrum1[12] = 1e-3;  // 1875 Hz
    }
    view.OnSpectrum();
    Grab();
    QTest::keyClick(&view, Qt::Key_P);
    QTest::keyClick(&view, Qt::Key_P);
    ASSERT_DOUBLE_EQ(view.Navigator().Cursor(0), std::log10(781.25));
    {
        CSingleLock lock(&spectrumLock, true);
        ++theRecord.averagesDone;
    }
    Grab();
    QTest::keyClick(&view, Qt::Key_P);
    EXPECT_DOUBLE_EQ(view.Navigator().Cursor(0), std::log10(1875.0));
}

TEST_F(ChartInteractionTest, CursorsOffClearTheirReadoutAndRows) {
    FillRecord(4096, 0);
    Grab();
    view.OnCursors();
    Grab();
    EXPECT_FALSE(view.Readout().isEmpty());
    EXPECT_EQ(view.MarkerRows().size(), 2u);  // A and B of the one chart
    view.OnCursors();
    EXPECT_TRUE(view.Readout().isEmpty());
    EXPECT_TRUE(view.MarkerRows().empty());
}

TEST_F(ChartInteractionTest, ZoomToFitIsEnabledOnlyWhenZoomed) {
    FillRecord(4096, 0);
    Grab();
    CCmdUI ui(new QAction(&view));
    view.OnUpdateZoomFit(&ui);
    EXPECT_FALSE(ui.Action()->isEnabled());
    EXPECT_TRUE(view.ZoomToX(0.1, 0.2));
    ui.Action()->setEnabled(true);
    view.OnUpdateZoomFit(&ui);
    EXPECT_TRUE(ui.Action()->isEnabled());
    Grab();
    EXPECT_EQ(Placed(0).XSpan(), (AxisSpan{0.1, 0.2}));
    view.OnZoomFit();
    EXPECT_FALSE(view.Navigator().Zoomed());
    view.OnSpectrum();
    EXPECT_FALSE(view.ZoomToX(0, 100));  // no zero on a logarithmic axis
    EXPECT_TRUE(view.ZoomToX(100, 1000));
    Grab();
    EXPECT_DOUBLE_EQ(Placed(0).xMin, 2.0);
    EXPECT_DOUBLE_EQ(Placed(0).xMax, 3.0);
}

}  // namespace
