// Pins down the trend of a log: the min/max reduction per pixel column, the tick steps, and
// the picture of the view offscreen (both channels of every quantity drawn in their charts,
// zoom and pan through real wheel and mouse events, the cursor's readout in local time).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "display/gui/trend_view.h"
#include "display/trend_columns.h"

namespace {

TEST(TrendColumns, EachColumnKeepsItsExtremesAndEnds) {
    // Ten rows one second apart into five columns of two seconds: rows 2k and 2k+1 share a column.
    const double time[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const double values[] = {5, -1, 2, 2, NAN, 7, 3, 9, 4, 0};
    std::vector<TrendColumn> columns;
    ReduceTrend(time, values, 10, 0, 10, 5, columns);
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_EQ(columns[0].low, -1);
    EXPECT_EQ(columns[0].high, 5);
    EXPECT_EQ(columns[0].first, 5);
    EXPECT_EQ(columns[0].last, -1);
    EXPECT_EQ(columns[2].low, 7) << "NaN is skipped";
    EXPECT_EQ(columns[2].first, 7);
    EXPECT_EQ(columns[3].high, 9);
    // A range that starts at row 4.5 and ends at 7: rows 5, 6 and 7, the last on the right edge.
    ReduceTrend(time, values, 10, 4.5, 7, 2, columns);
    EXPECT_EQ(columns[0].first, 7);
    EXPECT_EQ(columns[1].last, 9);
    EXPECT_TRUE(columns[1].any);
}

TEST(TrendColumns, TickSteps) {
    EXPECT_DOUBLE_EQ(NiceStep(1.0, 5), 0.2);
    EXPECT_DOUBLE_EQ(NiceStep(0.0034, 4), 0.001);
    EXPECT_EQ(TimeStep(3600, 6), 600);     // an hour in six ticks: every 10 minutes
    EXPECT_EQ(TimeStep(86400, 8), 10800);  // a day in eight: every 3 hours
    EXPECT_EQ(TimeStep(50, 10), 5);
}

class TrendViewTest : public ::testing::Test {
protected:
    static std::shared_ptr<TrendData> TwoHours(std::size_t rows) {
        auto data = std::make_shared<TrendData>();
        data->start = 1797450000.0;
        data->time.resize(rows);
        data->quantities.resize(2);
        data->quantities[0].name = "rms";
        data->quantities[0].units = "V";
        data->quantities[1].name = "thd";
        data->quantities[1].units = "%";
        for (auto& q : data->quantities) {
            q.channel[0].resize(rows);
            q.channel[1].resize(rows);
        }
        for (std::size_t i = 0; i < rows; ++i) {
            const double t = 7200.0 * i / rows;
            data->time[i] = data->start + t;
            // Channel 1 drifts up by 10 mV an hour with a slow ripple; channel 2 steps at 1 h.
            data->quantities[0].channel[0][i] = 0.35 + 0.01 * t / 3600 + 0.002 * std::sin(t / 300);
            data->quantities[0].channel[1][i] = t < 3600 ? 0.33 : 0.34;
            data->quantities[1].channel[0][i] = 0.02 + 0.005 * std::sin(t / 900);
            data->quantities[1].channel[1][i] = 0.03;
        }
        return data;
    }

    static int Count(const QImage& image, const QRect& in, QColor color) {
        int n = 0;
        for (int y = in.top(); y <= in.bottom(); ++y)
            for (int x = in.left(); x <= in.right(); ++x) n += image.pixelColor(x, y) == color;
        return n;
    }
};

TEST_F(TrendViewTest, BothChannelsOfEveryQuantityAreDrawnInTheirCharts) {
    CTrendView view;
    view.resize(900, 600);
    view.SetData(TwoHours(100000));
    QImage image(900, 600, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        view.Paint(painter, image.rect());
    }
    QTemporaryDir dir;
    const QString path = dir.path() + "/trend.png";
    ASSERT_TRUE(image.save(path));
    if (const char* keep = std::getenv("QEL_TREND_PICTURE")) image.save(keep);
    // The charts' halves of the picture, right of the value labels.
    const QRect top(77, 0, 810, 300);
    const QRect bottom(77, 300, 810, 300);
    EXPECT_GT(Count(image, top, QColor(0, 0, 192)), 700) << "channel 1's rms crosses the chart";
    EXPECT_GT(Count(image, top, QColor(192, 0, 0)), 700);
    EXPECT_GT(Count(image, bottom, QColor(0, 0, 192)), 700);
    EXPECT_GT(Count(image, bottom, QColor(192, 0, 0)), 700);

    // The cursor's readout: the nearest row's local time and both values with their unit.
    // 1797450000 + 3600 s is 2026-12-16 20:40:00 UTC.
    view.SetCursor(1797450000.0 + 3600.0);
    EXPECT_EQ(view.Readout(0).left(23), "2026-12-16 20:40:00.000");
    EXPECT_NE(view.Readout(0).indexOf("ch2 0.34 V"), -1) << view.Readout(0).toStdString();
}

TEST_F(TrendViewTest, WheelZoomsAroundThePointerAndDragPans) {
    CTrendView view;
    view.resize(900, 400);
    view.SetData(TwoHours(1000));
    view.show();
    const double from = view.ShownFrom();
    const double to = view.ShownTo();
    const QPoint middle(76 + (900 - 76 - 12) / 2, 100);
    QWheelEvent wheel(middle, view.mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    ASSERT_TRUE(view.Zoomed());
    EXPECT_NEAR(view.ShownTo() - view.ShownFrom(), 0.8 * (to - from), 1.0);
    EXPECT_NEAR((view.ShownFrom() + view.ShownTo()) / 2, (from + to) / 2, 10.0) << "the time under the pointer stays";
    const double zoomedFrom = view.ShownFrom();
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseMove(&view, middle + QPoint(-100, 0));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, middle + QPoint(-100, 0));
    EXPECT_GT(view.ShownFrom(), zoomedFrom) << "dragging left shows later times";
    EXPECT_TRUE(std::isnan(view.Cursor())) << "a drag sets no cursor";
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_FALSE(std::isnan(view.Cursor()));
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_FALSE(view.Zoomed());
}

}  // namespace

int main(int argc, char** argv) {
    // Readouts are in local time; the expected texts are for UTC.
    setenv("TZ", "UTC", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
