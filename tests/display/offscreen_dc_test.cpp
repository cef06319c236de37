// Pins down the off-screen surface: it covers the target's clip box (or a given rectangle),
// starts in the target's background colour, reaches the target only when it is destroyed and
// only within its area, and draws straight onto printing targets, which survive it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "display/gui/offscreen_dc.h"
#include "plot/plot.h"

namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

QImage Filled(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(OffscreenDC, BuffersTheWholeClipBoxAndCopiesOnceAtTheEnd) {
    QImage window = Filled(200, 100, kRed);
    CDC target(&window);
    {
        COffscreenDC mem(&target);
        EXPECT_TRUE(mem.IsBuffered());
        EXPECT_FALSE(mem.IsPrinting());
        EXPECT_EQ(mem.GetArea(), CRect(0, 0, 200, 100));
        RECT box;
        mem.GetClipBox(&box);
        EXPECT_EQ(CRect(box), CRect(0, 0, 200, 100));
        EXPECT_EQ(mem.GetBkColor(), RGB(255, 255, 255));
        mem.Rectangle(10, 10, 30, 20);
        // Nothing reaches the window while the paint is under way.
        EXPECT_EQ(window.pixel(10, 10), kRed);
        EXPECT_EQ(window.pixel(100, 50), kRed);
    }
    // Cleared to the target's background colour, the drawing on top.
    EXPECT_EQ(window.pixel(100, 50), kWhite);
    EXPECT_EQ(window.pixel(10, 10), kBlack);
    EXPECT_EQ(window.pixel(29, 19), kBlack);
    EXPECT_EQ(window.pixel(30, 20), kWhite);
}

TEST(OffscreenDC, APartialPaintChangesOnlyItsClipBoxAtItsPlace) {
    QImage window = Filled(200, 100, kRed);
    {
        QPainter painter(&window);
        CDC target(&painter, CRect(50, 40, 150, 90));  // the part of the window to repaint
        target.SetBkColor(RGB(0, 255, 0));
        COffscreenDC mem(&target);
        EXPECT_EQ(mem.GetArea(), CRect(50, 40, 150, 90));
        // Drawn at window coordinates, across the whole window.
        mem.MoveTo(0, 60);
        mem.LineTo(200, 60);
        mem.FillSolidRect(60, 45, 5, 5, RGB(0, 0, 255));
    }
    EXPECT_EQ(window.pixel(10, 60), kRed);  // outside the clip box: discarded
    EXPECT_EQ(window.pixel(170, 60), kRed);
    EXPECT_EQ(window.pixel(49, 60), kRed);
    EXPECT_EQ(window.pixel(50, 60), kBlack);  // inside: at its place
    EXPECT_EQ(window.pixel(149, 60), kBlack);
    EXPECT_EQ(window.pixel(150, 60), kRed);
    EXPECT_EQ(window.pixel(60, 45), qRgb(0, 0, 255));
    EXPECT_EQ(window.pixel(64, 49), qRgb(0, 0, 255));
    EXPECT_EQ(window.pixel(65, 50), qRgb(0, 255, 0));  // the background colour of the target
    EXPECT_EQ(window.pixel(50, 40), qRgb(0, 255, 0));
    EXPECT_EQ(window.pixel(149, 89), qRgb(0, 255, 0));
    EXPECT_EQ(window.pixel(150, 90), kRed);
}

TEST(OffscreenDC, AGivenRectangleReplacesTheClipBox) {
    QImage window = Filled(100, 100, kRed);
    CDC target(&window);
    const CRect part(20, 30, 40, 35);
    {
        COffscreenDC mem(&target, &part);
        EXPECT_EQ(mem.GetArea(), part);
    }
    EXPECT_EQ(window.pixel(20, 30), kWhite);
    EXPECT_EQ(window.pixel(39, 34), kWhite);
    EXPECT_EQ(window.pixel(40, 34), kRed);
    EXPECT_EQ(window.pixel(19, 30), kRed);
    EXPECT_EQ(window.pixel(20, 35), kRed);
}

TEST(OffscreenDC, PrintingTargetsAreDrawnOnDirectlyAndSurvive) {
    QImage page = Filled(100, 100, kRed);
    {
        QPainter painter(&page);
        CDC printer(&painter, CRect(0, 0, 100, 100), true);
        CPen thick(PS_SOLID, 1, RGB(0, 0, 255));
        CPen* before = printer.SelectObject(&thick);
        {
            COffscreenDC mem(&printer);
            EXPECT_FALSE(mem.IsBuffered());
            EXPECT_TRUE(mem.IsPrinting());
            EXPECT_EQ(page.pixel(50, 50), kWhite);  // cleared at once, straight onto the page
            mem.MoveTo(0, 10);
            mem.LineTo(100, 10);
            EXPECT_EQ(page.pixel(50, 10), kBlack);  // no waiting for a copy
        }
        // The borrowed context works on, with its own pen.
        printer.MoveTo(0, 20);
        printer.LineTo(100, 20);
        printer.SelectObject(before);
    }
    EXPECT_EQ(page.pixel(50, 20), qRgb(0, 0, 255));

    QTemporaryDir dir;
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(dir.filePath("chart.pdf"));
    {
        CDC printing(&pdf);
        COffscreenDC mem(&printing);
        EXPECT_FALSE(mem.IsBuffered());
        std::vector<double> y(500);
        for (size_t i = 0; i < y.size(); ++i) y[i] = std::sin(i * 0.05);
        CPlot plot(&mem, CRect(0, 0, pdf.width(), pdf.height() / 2));
        plot.AddSeries(500, nullptr, y.data(), PLOT_LINE, RGB(0, 0, 255), PDT_INDEX, PDT_DOUBLE, 1, 1,
                       nullptr, nullptr);
        plot.SetTitles("time [s]", "Amplitude [V]");
        EXPECT_TRUE(plot.Draw());
    }
    EXPECT_GT(QFileInfo(dir.filePath("chart.pdf")).size(), 1000);
}

TEST(OffscreenDC, AChartLooksTheSameThroughThePartialSurface) {
    std::vector<double> y(3000);
    for (size_t i = 0; i < y.size(); ++i) y[i] = std::sin(i * 0.01) * 2 + std::cos(i * 0.37);
    auto draw = [&](CDC* dc) {
        CPlot plot(dc, CRect(0, 0, 400, 300));
        plot.AddSeries(3000, nullptr, y.data(), PLOT_LINE, RGB(0, 0, 255), PDT_INDEX, PDT_DOUBLE, 1, 1,
                       nullptr, nullptr);
        plot.SetTitles("time [s]", "Amplitude [V]");
        plot.SetRange(500, 2500, -2, 2);
        plot.m_clipToPlot = true;  // the curve leaves the range: the plot area clips it
        EXPECT_TRUE(plot.Draw());
    };
    QImage direct = Filled(400, 300, kWhite);
    {
        CDC dc(&direct);
        draw(&dc);
    }
    QImage window = Filled(400, 300, kRed);
    const CRect part(120, 60, 330, 250);
    {
        QPainter painter(&window);
        CDC target(&painter, part);
        COffscreenDC mem(&target);
        draw(&mem);
    }
    int blue = 0;
    for (int yy = 0; yy < 300; ++yy) {
        for (int xx = 0; xx < 400; ++xx) {
            if (part.PtInRect(POINT{xx, yy})) {
                ASSERT_EQ(window.pixel(xx, yy), direct.pixel(xx, yy)) << xx << "," << yy;
                blue += window.pixel(xx, yy) == qRgb(0, 0, 255);
            } else {
                ASSERT_EQ(window.pixel(xx, yy), kRed) << xx << "," << yy;
            }
        }
    }
    EXPECT_GT(blue, 200);
}

TEST(OffscreenDC, AnEmptyAreaDrawsStraightOnTheTarget) {
    QImage window = Filled(50, 50, kRed);
    {
        QPainter painter(&window);
        CDC target(&painter, CRect(10, 10, 10, 30));  // nothing to repaint
        COffscreenDC mem(&target);
        EXPECT_FALSE(mem.IsBuffered());
        mem.TextOut(0, 0, "x");
    }
    SUCCEED();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
