// A reference measurement beneath the view's own: the grey curves and the legend in every
// mode that shows one, nothing of the view's own picture covered or moved, the picture back
// exactly as before once the reference goes, and the readouts giving the reference's value.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <cmath>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "display/gui/qel_view.h"
#include "display/marker_rows.h"
#include "display/shown_measurement.h"
#include "display/gui/reference_overlay.h"
#include "display/readout_text.h"
#include "display/reference_curves.h"
#include "engine/measurement_data.h"
#include "engine/measurement_record.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "reference_view_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

constexpr int kWidth = 560;
constexpr int kHeight = 420;
constexpr int kN = 2048;
constexpr int kRate = 20000;

// The view's own block: both channels, input 1 a 1 V sine of 25 periods, input 5 a square wave
// of 0.5 V; spectra a line on a falling floor.
void FillRecord() {
    theRecord.running = 0;
    theRecord.rate = kRate;
    theRecord.samplesPerBlock = kN;
    theRecord.channel1 = 1;
    theRecord.channel2 = 1;
    theRecord.window = 0;
    for (int i = 0; i < kN; ++i) {
        theRecord.timeAxis[i] = double(i) / kRate;
        theRecord.frequencyAxis[i] = double(i) * kRate / kN;
    }
    {
        CSingleLock lock(&seriesLock, true);
        for (int i = 0; i < kN; ++i) {
            theRecord.timeSeries1[i] = std::sin(2 * std::numbers::pi * 25 * i / kN);
            theRecord.timeSeries2[i] = (i / 64) % 2 ? 0.5 : -0.5;
        }
    }
    {
        CSingleLock lock(&spectrumLock, true);
        for (int i = 0; i < kN / 2; ++i) {
            theRecord.spectrum1[i] = i == 0 ? 0.0 : (i == 25 ? 0.05 : 1e-6 / i);
            theRecord.spectrum2[i] = i == 0 ? 0.0 : ((i / 16) % 2 ? 1e-4 : 1e-7) / i;
        }
        theRecord.averagesDone = 3;
    }
    theRecord.samplesAcquired = kN;
}

// A reference of n samples at `rate`: input 1 a 0.6 V cosine of 10 periods, input 5 (when two
// channels) a 0.3 V sine of 40; spectra a line at bin 10 on a higher floor.
std::shared_ptr<MeasurementData> MakeReference(int n, int rate, bool two) {
    auto data = std::make_shared<MeasurementData>();
    data->rate = rate;
    data->samplesPerBlock = n;
    data->input1 = 1;
    data->input2 = two ? 5 : 0;
    data->averagesRequested = data->averagesDone = 1;
    for (int i = 0; i < n; ++i) {
        data->time.push_back(double(i) / rate);
        data->volts1.push_back(0.6 * std::cos(2 * std::numbers::pi * 10 * i / n));
        if (two) data->volts2.push_back(0.3 * std::sin(2 * std::numbers::pi * 40 * i / n));
    }
    for (int i = 0; i < n / 2; ++i) {
        data->frequency.push_back(double(i) * rate / n);
        data->spectrum1.push_back(i == 0 ? 0.0 : (i == 10 ? 0.02 : 3e-5 / i));
        if (two) data->spectrum2.push_back(i == 0 ? 0.0 : 2e-6);
    }
    return data;
}

QImage Grab(CQELView& view) { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }

const QRgb kGrey = qRgb(GetRValue(kReferenceColor), GetGValue(kReferenceColor), GetBValue(kReferenceColor));
const QRgb kWhite = qRgb(255, 255, 255);

// The legend's box: the bounding rectangle of its frame's colour.
QRect LegendBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(GetRValue(kLegendFrameColor), GetGValue(kLegendFrameColor),
                                          GetBValue(kLegendFrameColor)))
                box |= QRect(x, y, 1, 1);
    return box;
}

int CountIn(const QImage& image, const QRect& area, QRgb color) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == color) ++count;
    return count;
}

QRect PlotArea(const ChartPlacement& p) { return QRect(QPoint(p.left, p.top), QPoint(p.right - 1, p.bottom - 1)); }

struct PictureCase {
    const char* name;
    int mode;
    SpectrumUnit unit;
    bool referenceTwoChannels;
    double zoomFrom = 0, zoomTo = 0;  // an x span in seconds or hertz; 0, 0: not zoomed
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class ReferencePictures : public ::testing::TestWithParam<PictureCase> {
protected:
    static void SetUpTestSuite() { App(); }
};

TEST_P(ReferencePictures, GreyCurvesLieBeneathTheOwnPictureWithALegend) {
    const PictureCase& c = GetParam();
    FillRecord();
    FixedMeasurement doc;
    CQELView view(&doc);
    view.resize(kWidth, kHeight);
    if (c.mode == CQELView::kSpectrum) view.OnSpectrum();
    if (c.mode == CQELView::kStatistics) view.OnStatistics();
    view.OnSpectrumUnit(c.unit);
    if (c.zoomTo > 0) {
        ASSERT_TRUE(view.ZoomToX(c.zoomFrom, c.zoomTo));
    }
    EXPECT_FALSE(view.HasReference());
    const QImage own = Grab(view);
    const ChartPlacement placed[2] = {view.Navigator().Placement(0), view.Navigator().Placement(1)};

    view.SetName(QStringLiteral("run.qel"));
    view.SetReference(MakeReference(kN, kRate, c.referenceTwoChannels), QStringLiteral("reference.qel"));
    EXPECT_TRUE(view.HasReference());
    const QImage both = Grab(view);
    // The axes are the view's own measurement's: the reference rescales nothing.
    for (int chart = 0; chart < 2; ++chart) {
        EXPECT_EQ(view.Navigator().Placement(chart).XSpan(), placed[chart].XSpan());
        EXPECT_EQ(view.Navigator().Placement(chart).YSpan(), placed[chart].YSpan());
    }

    // The legend: in the upper chart's top right corner, holding both names (text in black), a
    // grey sample line and one in the upper curve's colour.
    const QRect legend = LegendBox(both);
    ASSERT_FALSE(legend.isNull());
    const QRect upper = PlotArea(placed[0]);
    EXPECT_TRUE(upper.contains(legend));
    EXPECT_GT(legend.left(), upper.center().x());
    EXPECT_LT(legend.top(), upper.top() + 20);
    EXPECT_GT(CountIn(both, legend, qRgb(0, 0, 0)), 40);
    EXPECT_GT(CountIn(both, legend, kGrey), 10);
    const QRgb ownColor = c.mode == CQELView::kSpectrum ? qRgb(0, 0, 0) : qRgb(0, 0, 255);
    EXPECT_GT(CountIn(both, legend, ownColor), 10);
    EXPECT_LT(legend.width() * legend.height(), upper.width() * upper.height() / 8);

    // Grey curves in each chart the reference has a channel for.
    const QRect lower = PlotArea(placed[1]);
    EXPECT_GT(CountIn(both, upper, kGrey) - CountIn(both, legend, kGrey), 150);
    if (c.referenceTwoChannels) {
        EXPECT_GT(CountIn(both, lower, kGrey), 150);
    } else {
        EXPECT_EQ(CountIn(both, lower, kGrey), 0);
    }

    // Beneath: outside the legend every pixel that changed is grey, inside a plot area's frame
    // only, and was background; the view's own curves, texts and axes are all still there.
    const int tick = std::max(kWidth / 100, 3) + 1;  // tick marks reach this far in from the frame
    int changed = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (legend.contains(x, y) || both.pixel(x, y) == own.pixel(x, y)) continue;
            ++changed;
            const QPoint p(x, y);
            ASSERT_EQ(both.pixel(x, y), kGrey) << x << "," << y;
            ASSERT_TRUE(upper.contains(p) || lower.contains(p)) << x << "," << y;
            const QRect& area = upper.contains(p) ? upper : lower;
            if (area.adjusted(tick, tick, -tick, -tick).contains(p)) {
                ASSERT_EQ(own.pixel(x, y), kWhite) << "the reference covers the view's own picture at " << x << ","
                                                   << y;
            }
        }
    }
    EXPECT_GT(changed, 150);

    // Cleared, the picture is the one without a reference, pixel for pixel.
    view.ClearReference();
    EXPECT_FALSE(view.HasReference());
    EXPECT_TRUE(Grab(view) == own);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ReferencePictures,
    ::testing::Values(PictureCase{"time", CQELView::kTimeSeries, SpectrumUnit::kPowerDensity, true},
                      PictureCase{"spectrum", CQELView::kSpectrum, SpectrumUnit::kPowerDensity, true},
                      PictureCase{"spectrumDbv", CQELView::kSpectrum, SpectrumUnit::kDecibelTone, true},
                      PictureCase{"statistics", CQELView::kStatistics, SpectrumUnit::kPowerDensity, true},
                      PictureCase{"timeOneChannelReference", CQELView::kTimeSeries, SpectrumUnit::kPowerDensity,
                                  false},
                      PictureCase{"timeZoomed", CQELView::kTimeSeries, SpectrumUnit::kPowerDensity, true, 0.01, 0.03},
                      PictureCase{"spectrumZoomed", CQELView::kSpectrum, SpectrumUnit::kAmplitudeDensity, true, 50,
                                  2000}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

// The reference's spectrum points are, number for number, what the view makes of its own
// spectrum in each unit.
TEST(ReferenceCurves, SpectrumPointsAreTheViewsOwnInEveryUnit) {
    const auto data = MakeReference(1024, 48000, true);
    const double enbw = ReferenceSpectrumEnbw(*data);
    EXPECT_DOUBLE_EQ(enbw, 48000.0 / 1024);
    for (int unit = 0; unit < kSpectrumUnitCount; ++unit) {
        SCOPED_TRACE(unit);
        for (int which : {1, 2}) {
            const Values& spectrum = which == 1 ? data->spectrum1 : data->spectrum2;
            std::vector<double> x, y, viewX, viewY;
            const int n = ReferenceSpectrumPoints(*data, which, SpectrumUnit(unit), x, y);
            const int viewN = SpectrumPoints(1024, data->frequency.data(), spectrum.data(), viewX, viewY,
                                             SpectrumUnit(unit), enbw);
            EXPECT_EQ(n, viewN);
            EXPECT_EQ(x, viewX);
            EXPECT_EQ(y, viewY);
        }
    }
    std::vector<double> x, y;
    EXPECT_EQ(ReferenceSpectrumPoints(*MakeReference(1024, 48000, false), 2, SpectrumUnit::kPowerDensity, x, y), 0);
}

// The pointer between two of the view's samples at another rate reads the reference's nearest
// one; beyond the reference's span nothing.
TEST(ReferenceCurves, ValuesComeFromTheNearestSampleWithinTheSpan) {
    const auto data = MakeReference(64, 1000, true);  // samples every ms, to 63 ms
    EXPECT_EQ(ReferenceValueText(*data, false, 1, 0.0104), "V = " + EngineeringText(data->volts1[10], 5, "V"));
    EXPECT_EQ(ReferenceValueText(*data, false, 2, 0.0126), "V = " + EngineeringText(data->volts2[13], 5, "V"));
    EXPECT_EQ(ReferenceValueText(*data, false, 1, 0.0634), "V = " + EngineeringText(data->volts1[63], 5, "V"));
    EXPECT_EQ(ReferenceValueText(*data, false, 1, 0.0640), "");
    EXPECT_EQ(ReferenceValueText(*data, false, 1, -0.001), "");
    // Bin 10 is 156.25 Hz; in dBV/√Hz as the view's readout writes a density.
    EXPECT_EQ(ReferenceValueText(*data, true, 1, std::log10(160.0), SpectrumUnit::kDecibelDensity),
              DensityText(0.02, SpectrumUnit::kDecibelDensity, ReferenceSpectrumEnbw(*data)));
    EXPECT_EQ(ReferenceValueText(*MakeReference(64, 1000, false), false, 2, 0.01), "");
    EXPECT_EQ(ReferenceCursorText(*data, false, 1, 0.0104, 0.5),
              "   reference A: V = " + EngineeringText(data->volts1[10], 5, "V") + "  B: n/a");
}

// The pointer moving over the widget with no button held.
void Hover(QWidget* widget, QPoint at) {
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(ReferenceReadout, PointerAndCursorsGiveTheReferencesValueAtTheSameX) {
    App();
    FillRecord();
    FixedMeasurement doc;
    CQELView view(&doc);
    view.resize(kWidth, kHeight);
    const auto reference = MakeReference(kN, kRate, true);
    view.SetReference(reference, QStringLiteral("reference.qel"));
    Grab(view);
    const ChartPlacement& upper = view.Navigator().Placement(0);
    const int middle = (upper.top + upper.bottom) / 2;
    // The pixel of sample 200 (10 ms): the view's own value and the reference's.
    const int px = int(std::lround(upper.PixelX(0.010)));
    const int i = int(std::lround(upper.WorldX(px) * kRate));
    Hover(&view, QPoint(px, middle));
    EXPECT_EQ(view.Readout().toStdString(), PointerReadout(false, double(i) / kRate, theRecord.timeSeries1[i]) +
                                                "   reference: V = " + EngineeringText(reference->volts1[i], 5, "V"));

    // Spectrum: bin 10 of the reference, where its line is.
    view.OnSpectrum();
    Grab(view);
    const int fx = int(std::lround(view.Navigator().Placement(0).PixelX(std::log10(10.0 * kRate / kN))));
    Hover(&view, QPoint(fx, middle));
    EXPECT_NE(view.Readout().toStdString().find("   reference: " + DensityText(0.02)), std::string::npos)
        << view.Readout().toStdString();

    // Cursors: each chart's line ends with the reference's values at A and B.
    view.OnTimeSeries();
    view.OnCursors();
    view.Navigator().SetCursor(0, 0.0010);  // sample 20
    view.Navigator().SetCursor(1, 0.0050);  // sample 100
    Grab(view);
    const std::string text = view.Readout().toStdString();
    for (const Values* volts : {&reference->volts1, &reference->volts2}) {
        const std::string values = "   reference A: V = " + EngineeringText((*volts)[20], 5, "V") +
                                   "  B: V = " + EngineeringText((*volts)[100], 5, "V");
        EXPECT_NE(text.find(values), std::string::npos) << text;
    }
    // The marker table's rows carry the reference's value at each cursor, and so does their
    // text for the clipboard, in a column of its own.
    std::vector<MarkerRow> rows = view.MarkerRows();
    ASSERT_EQ(rows.size(), 4u);  // A and B of both charts
    for (const MarkerRow& row : rows) {
        const Values& volts = row.chart == 1 ? reference->volts1 : reference->volts2;
        EXPECT_EQ(row.reference, EngineeringText(volts[row.marker == "A" ? 20 : 100], 5, "V"));
    }
    EXPECT_NE(MarkerRowsText(rows).find("\u0394y\treference\r\n"), std::string::npos);

    // Without the reference the readout and the rows are the view's own again.
    view.ClearReference();
    Grab(view);
    EXPECT_EQ(view.Readout().toStdString().find("reference"), std::string::npos);
    rows = view.MarkerRows();
    ASSERT_EQ(rows.size(), 4u);
    for (const MarkerRow& row : rows) EXPECT_TRUE(row.reference.empty());
    EXPECT_EQ(MarkerRowsText(rows).find("reference"), std::string::npos);
}

}  // namespace
