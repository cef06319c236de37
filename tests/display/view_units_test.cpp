// Pins down the view's spectrum units and statistics lines: the default picture as the chart
// has always drawn it, each unit's points and title, Export and Copy in the unit shown, and
// the second statistics line of each channel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "display/gui/offscreen_dc.h"
#include "display/gui/qel_view.h"
#include "display/shown_measurement.h"
#include "engine/measurement_record.h"
#include "file_text.h"
#include "platform/cdc.h"
#include "platform/cmd_ui.h"
#include "platform/ui_hooks.h"
#include "plot/plot.h"

namespace {

namespace fs = std::filesystem;

QApplication& App() {
    static int argc = 1;
    static char name[] = "view_units_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);  // never destroyed, as in view_test
    return *app;
}

constexpr int kWidth = 640;
constexpr int kHeight = 400;
constexpr int kRate = 10000;

// A block of n samples: channel 1 a 1 V sine on bin 8 over 0.25 V, channel 2 a 0.1 V cosine on
// bin 20; spectra 1e-3/k and 1e-5/k V²/Hz, with one zero bin (5) in the first.
void FillRecord(int n, bool both) {
    theRecord.rate = kRate;
    theRecord.samplesPerBlock = n;
    theRecord.channel1 = 1;
    theRecord.channel2 = both ? 3 : 0;
    for (int i = 0; i < n; ++i) {
        theRecord.timeAxis[i] = double(i) / kRate;
        theRecord.frequencyAxis[i] = double(i) * kRate / n;
    }
    {
        CSingleLock lock(&seriesLock, true);
        for (int i = 0; i < n; ++i) {
            theRecord.timeSeries1[i] = 0.25 + std::sin(2 * std::numbers::pi * 8 * i / n);
            theRecord.timeSeries2[i] = 0.1 * std::cos(2 * std::numbers::pi * 20 * i / n);
        }
    }
    {
        CSingleLock lock(&spectrumLock, true);
        for (int i = 0; i < n / 2; ++i) {
            theRecord.spectrum1[i] = i == 0 || i == 5 ? 0.0 : 1e-3 / i;
            theRecord.spectrum2[i] = i == 0 ? 0.0 : 1e-5 / i;
        }
        theRecord.averagesDone = 1;
    }
    theRecord.samplesAcquired = n;
}

QImage Draw(CQELView& view) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc(&image);
    view.OnDraw(&dc);
    return image;
}

// The bounding box of the pixels in which two pictures differ within `area`; empty if none.
QRect DifferenceBox(const QImage& a, const QImage& b, const QRect& area) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
    return box;
}

class ViewUnitsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }
    void SetUp() override { view.resize(kWidth, kHeight); }
    void TearDown() override {
        theRecord.samplesAcquired = 0;
        theRecord.channel1 = theRecord.channel2 = 0;
        ui_hooks::SetSaveFileHook({});
        ui_hooks::SetMessageBoxHook({});
    }
    FixedMeasurement doc;
    CQELView view{&doc};
};

TEST_F(ViewUnitsTest, DefaultSpectrumIsTheChartAsItWasAlwaysDrawn) {
    FillRecord(1024, false);
    view.displayMode = CQELView::kSpectrum;
    ASSERT_EQ(view.spectrumUnit, SpectrumUnit::kPowerDensity);  // a new view's unit

    // The picture built straight from the chart with the recipe the view has always followed:
    // log10 of bins 1 .. N/2 - 1, 1e-100 added to the power, black, the two titles.
    QImage expected(kWidth, kHeight, QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        CDC target(&expected);
        COffscreenDC surface(&target);
        std::vector<double> x(511), y(511);
        for (int i = 0; i < 511; ++i) {
            x[i] = std::log10(theRecord.frequencyAxis[i + 1]);
            y[i] = std::log10(theRecord.spectrum1[i + 1] + 1e-100);
        }
        CPlot plot(surface, CRect(0, 0, kWidth, kHeight));
        plot.AddSeries(511, x.data(), y.data(), PLOT_LINE, RGB(0, 0, 0), PDT_DOUBLE, PDT_DOUBLE, 1, 1, nullptr,
                       nullptr);
        plot.SetTitles(QStringLiteral("frequency [Hz]"), QString::fromUtf8("Spetrum [V\u00b2/Hz]"));
        plot.Draw();
    }
    EXPECT_EQ(Draw(view), expected);

    // Choosing the density explicitly, after another unit, gives the same picture again.
    view.OnSpectrumUnit(SpectrumUnit::kDecibelTone);
    EXPECT_NE(Draw(view), expected);
    view.OnSpectrumUnit(SpectrumUnit::kPowerDensity);
    EXPECT_EQ(Draw(view), expected);
}

TEST(ViewUnitPoints, EachUnitPlotsItsFormula) {
    std::vector<double> frequency(16), power(16);
    for (int i = 0; i < 16; ++i) {
        frequency[i] = i * 625.0;  // 10,000 / 16
        power[i] = 1e-6 * i * i;
    }
    power[3] = 0.0;
    const double enbw = 625.0;  // rectangular window: rate / N
    struct Case {
        SpectrumUnit unit;
        double bin2;  // y of bin 2, power 4e-6 V²/Hz
        double zero;  // y of the zero bin 3
    };
    const Case cases[] = {
        {SpectrumUnit::kPowerDensity, std::log10(4e-6), -100.0},
        {SpectrumUnit::kAmplitudeDensity, std::log10(2e-3), -100.0},      // sqrt(4e-6) = 2e-3 V/√Hz
        {SpectrumUnit::kDecibelDensity, 20 * std::log10(2e-3), -1000.0},  // -53.98 dBV/√Hz
        {SpectrumUnit::kDecibelTone, 10 * std::log10(4e-6 * 625), -1000.0 + 10 * std::log10(625.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.unit));
        std::vector<double> x, y;
        ASSERT_EQ(SpectrumPoints(16, frequency.data(), power.data(), x, y, c.unit, enbw), 7);
        EXPECT_DOUBLE_EQ(x[1], std::log10(1250.0));
        EXPECT_NEAR(y[1], c.bin2, 1e-12);
        EXPECT_NEAR(y[2], c.zero, 1e-9);
    }
}

TEST_F(ViewUnitsTest, UnitCommandsSwitchRepaintAndMarkTheirItem) {
    FillRecord(256, true);
    view.displayMode = CQELView::kSpectrum;
    const QImage density = Draw(view);
    QAction actions[kSpectrumUnitCount];
    for (int u = 0; u < kSpectrumUnitCount; ++u) {
        SCOPED_TRACE(u);
        const auto unit = static_cast<SpectrumUnit>(u);
        view.OnSpectrumUnit(unit);
        EXPECT_EQ(view.spectrumUnit, unit);
        for (int other = 0; other < kSpectrumUnitCount; ++other) {
            actions[other].setCheckable(true);
            CCmdUI ui(&actions[other]);
            view.OnUpdateSpectrumUnit(&ui, static_cast<SpectrumUnit>(other));
            EXPECT_EQ(actions[other].isChecked(), other == u);
        }
        if (unit != SpectrumUnit::kPowerDensity) {
            EXPECT_NE(Draw(view), density);
        }
    }
    // The unit is the spectrum's only: the time series is drawn as before.
    view.displayMode = CQELView::kTimeSeries;
    const QImage series = Draw(view);
    view.OnSpectrumUnit(SpectrumUnit::kPowerDensity);
    EXPECT_EQ(Draw(view), series);
}

std::vector<std::string> Rows(const std::string& text) {
    std::vector<std::string> rows;
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        rows.push_back(text.substr(start, end - start));
    return rows;
}

std::string FirstRow(const std::string& text) { return Rows(text).empty() ? "" : Rows(text)[0]; }

TEST_F(ViewUnitsTest, ExportAndCopyWriteTheUnitShown) {
    FillRecord(64, true);  // bin 1 at 156.25 Hz: 1e-3 and 1e-5 V²/Hz
    char dir[] = "/tmp/qel-view-units-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const fs::path file = fs::path(dir) / "rows.txt";
    ui_hooks::SetSaveFileHook([&](const QString&, const QString&) { return QString::fromStdString(file.string()); });
    view.displayMode = CQELView::kSpectrum;

    // Expected first rows, from the formulas with printf's %lg; the noise bandwidth of the
    // rectangular window is rate / N = 156.25 Hz.
    auto row = [](double a, double b, double c) {
        char text[128];
        std::snprintf(text, sizeof text, "%lg\t%lg\t%lg", a, b, c);
        return std::string(text);
    };
    struct Case {
        SpectrumUnit unit;
        std::string file, clipboard;
    };
    const double lf = std::log10(156.25);
    const Case cases[] = {
        {SpectrumUnit::kPowerDensity, "156.25\t0.001\t1e-05", row(lf, -3, -5)},
        {SpectrumUnit::kAmplitudeDensity, row(156.25, std::sqrt(1e-3), std::sqrt(1e-5)), row(lf, -1.5, -2.5)},
        {SpectrumUnit::kDecibelDensity, "156.25\t-30\t-50", row(lf, -30, -50)},
        {SpectrumUnit::kDecibelTone, row(156.25, 10 * std::log10(1e-3 * 156.25), 10 * std::log10(1e-5 * 156.25)),
         row(lf, 10 * std::log10(1e-3 * 156.25), 10 * std::log10(1e-5 * 156.25))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.unit));
        view.OnSpectrumUnit(c.unit);
        view.OnExport();
        const std::vector<std::string> rows = Rows(ReadFile(file));
        ASSERT_EQ(rows.size(), 31u);
        EXPECT_EQ(rows[0], c.file);
        // Bin 5 of the first spectrum is zero: -inf in decibels, 0 otherwise.
        const bool decibels = IsDecibelUnit(c.unit);
        EXPECT_NE(rows[4].find(decibels ? "\t-inf\t" : "\t0\t"), std::string::npos) << rows[4];
        view.OnCopy();
        EXPECT_EQ(FirstRow(QGuiApplication::clipboard()->text().toStdString()), c.clipboard);
    }
    // The time rows do not depend on the unit.
    view.displayMode = CQELView::kStatistics;
    view.OnExport();
    EXPECT_EQ(FirstRow(ReadFile(file)), "0\t0.25\t0.1");
    fs::remove_all(dir);
}

TEST_F(ViewUnitsTest, StatisticsAddAMeasurementLineAndKeepTheirFirstLineInPlace) {
    for (bool both : {false, true}) {
        SCOPED_TRACE(both);
        FillRecord(1024, both);
        view.displayMode = CQELView::kTimeSeries;
        const QImage series = Draw(view);
        view.displayMode = CQELView::kStatistics;
        const QImage statistics = Draw(view);

        // The bottom text line holds the first channel's "mean=..., sd=..." exactly where it
        // always stood: the picture of the chart plus that text drawn on its own.
        QImage expected = series;
        {
            CDC dc(&expected);
            CRect box(0, 0, kWidth, kHeight);
            dc.SetBkMode(TRANSPARENT);
            dc.DrawText(StatisticsText(1024, 1024, theRecord.timeSeries1), &box, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
        }
        CDC probe(&expected);
        const int line = probe.GetTextExtent(QStringLiteral("mean")).cy;
        const QRect bottomLine(0, kHeight - line, kWidth, line);
        EXPECT_TRUE(DifferenceBox(expected, statistics, bottomLine).isEmpty());

        // Above it, the measurement line: right-aligned, one line high.
        const QRect above(0, kHeight - 2 * line, kWidth, line);
        const QRect drawn = DifferenceBox(series, statistics, above);
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_GT(drawn.right(), kWidth - 8);
        // With two charts the second channel's two lines stand at the top of the lower chart.
        const QRect upper = DifferenceBox(series, statistics, QRect(0, kHeight / 2, kWidth, line));
        const QRect lower = DifferenceBox(series, statistics, QRect(0, kHeight / 2 + line, kWidth, line));
        EXPECT_EQ(!upper.isEmpty() && !lower.isEmpty(), both);
    }
}

}  // namespace
