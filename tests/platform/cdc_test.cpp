// Pins down the drawing context's Windows conventions on real Qt images: which pixels lines,
// rectangles, ellipses and polygons cover, where text lands, fonts, clipping, origins and copies.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <random>
#include <vector>

#include "platform/cdc.h"

namespace {

// The tests draw through CDC into images in memory, or into a PDF, and then read the result back,
// mostly as exact pixels. WhiteImage gives each drawing a blank ground, and Ink and InkBox reduce
// it to the pixels that changed, so white drawn on white does not show. Most contexts live in an
// inner block that ends before the image is read. Expected values are either written out by hand
// or drawn a second way and compared. The text tests measure with GetTextExtent instead of fixed
// numbers, so they hold for whatever widths the font gives.
constexpr QRgb kWhite = 0xFFFFFFFF;
// Both constants carry full alpha because QImage::pixel reports 0xFF alpha for Format_RGB32, so
// plain == works against them.
constexpr QRgb kBlack = 0xFF000000;

// A new QImage has uninitialised pixels; without the fill, Ink would report garbage.
QImage WhiteImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kWhite);
    return image;
}

// The pixels of the image that are not white, as a set of (x, y).
std::vector<std::pair<int, int>> Ink(const QImage& image) {
    std::vector<std::pair<int, int>> ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kWhite) ink.emplace_back(x, y);
    return ink;
}

// Bounding box of the ink, right and bottom exclusive; empty when there is none.
QRect InkBox(const QImage& image) {
    // Uniting with a null QRect gives the other rectangle, so the first pixel sets the box. Pixels
    // (2, 3) and (6, 8) give QRect(2, 3, 5, 6).
    QRect box;
    for (auto [x, y] : Ink(image)) box |= QRect(x, y, 1, 1);
    return box;
}

// A positive height asks for the cell, a negative one for the em. Escapement counts tenths of a
// degree, so 900 is a quarter turn counter-clockwise.
LOGFONT Font(int height, int escapement = 0) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfEscapement = escapement;
    lf.lfWeight = FW_NORMAL;
    lf.lfPitchAndFamily = FF_SWISS;
    std::strcpy(lf.lfFaceName, "Swiss");
    return lf;
}

// Direction matters: the same two ends drawn forwards cover 1 to 4 and backwards 2 to 5. Code that
// sorts the ends of a line must therefore remember which one to leave out. In a chain of lines the
// shared pixel is drawn by the line that starts there.
TEST(CdcLines, LineToLeavesOutItsEndPixelAndZeroLengthDrawsNothing) {
    struct Case {
        QPoint from, to;
        std::vector<std::pair<int, int>> pixels;
    };
    const std::vector<Case> cases = {
        {{1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},  // horizontal: 5 left out
        {{5, 1}, {1, 1}, {{2, 1}, {3, 1}, {4, 1}, {5, 1}}},  // backwards: 1 left out
        {{2, 6}, {2, 3}, {{2, 4}, {2, 5}, {2, 6}}},          // upwards
        {{2, 3}, {2, 6}, {{2, 3}, {2, 4}, {2, 5}}},          // downwards
        {{1, 1}, {4, 4}, {{1, 1}, {2, 2}, {3, 3}}},          // diagonal
        {{3, 3}, {3, 3}, {}},                                // zero length: nothing
    };
    for (const Case& c : cases) {
        QImage image = WhiteImage(8, 8);
        {
            CDC dc(&image);
            dc.MoveTo(c.from.x(), c.from.y());
            dc.LineTo(c.to.x(), c.to.y());
            // The position moves to the end point although its pixel is not drawn, and the next
            // LineTo starts from it.
            EXPECT_EQ(dc.GetCurrentPosition(), CPoint(c.to.x(), c.to.y()));
        }
        auto ink = Ink(image);
        std::sort(ink.begin(), ink.end(), [](auto a, auto b) {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        });
        // Both lists are put in order of row, then column, so a case may list its pixels in any
        // order.
        auto expected = c.pixels;
        std::sort(expected.begin(), expected.end(), [](auto a, auto b) {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        });
        EXPECT_EQ(ink, expected) << "line " << c.from.x() << "," << c.from.y() << " -> " << c.to.x() << ","
                                 << c.to.y();
    }
}

// LineTo is the reference here, its own pixels being fixed by the test above. Even rounds use
// scattered points and odd rounds dense columns, so that long slopes and many short vertical runs
// are both compared.
TEST(CdcLines, PolylineDrawsWhatTheSameLineTosDrawAndKeepsThePosition) {
    std::mt19937 rng(7);
    // The range passes the 120 x 120 image on all four sides, so many segments start, end or run
    // outside it.
    std::uniform_int_distribution<int> coord(-20, 140);
    for (int round = 0; round < 40; ++round) {
        std::vector<POINT> points(60);
        for (auto& p : points) p = POINT{coord(rng), coord(rng)};
        if (round % 2) {
            // A dense curve: mostly up and down within a column, now and then to the next
            // one (or back), partly outside the image.
            for (size_t i = 1; i < points.size(); ++i)
                if (rng() % 4) points[i].x = points[i - 1].x;
        }
        // This makes a zero-length segment in the middle of the curve, which must add no pixel and
        // must not disturb the segments around it.
        points[10] = points[9];  // a repeated point
        QImage byPolyline = WhiteImage(120, 120);
        QImage byLineTo = WhiteImage(120, 120);
        {
            CDC dc(&byPolyline);
            dc.MoveTo(3, 4);
            dc.Polyline(points.data(), static_cast<int>(points.size()));
            // Polyline neither starts from the current position nor moves it, unlike the chain of
            // LineTo calls below.
            EXPECT_EQ(dc.GetCurrentPosition(), CPoint(3, 4));
        }
        {
            CDC dc(&byLineTo);
            // The 60 points make 59 lines. The last point's pixel stays out in both pictures.
            dc.MoveTo(points[0]);
            for (size_t i = 1; i < points.size(); ++i) dc.LineTo(points[i]);
        }
        ASSERT_EQ(byPolyline, byLineTo) << "round " << round;
    }
}

TEST(CdcLines, AnImageOfItsOwnAndABorrowedPainterDrawTheSamePixels) {
    // A memory context writes one-pixel columns straight into its image; a borrowed painter
    // goes through QPainter. Same lines, origin and clip region: same picture.
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> coord(-30, 130);
    std::vector<std::pair<POINT, POINT>> lines;
    for (int i = 0; i < 400; ++i) {
        const POINT a{coord(rng), coord(rng)};
        POINT b{coord(rng), coord(rng)};
        // When i is a multiple of 21, this line and the next both apply and b equals a, so the set
        // also holds zero-length lines.
        if (i % 3 == 0) b.x = a.x;  // many vertical ones
        if (i % 7 == 0) b.y = a.y;
        lines.emplace_back(a, b);
    }
    auto draw = [&](CDC& dc) {
        // The logical point (7, -5) now falls on device (0, 0). Logical (17, 10) falls on device
        // (10, 15), the corner of the region below.
        dc.SetWindowOrg(7, -5);
        CRgn region;
        region.CreateRectRgn(10, 15, 80, 90);  // device coordinates
        CPen blue(PS_SOLID, 1, RGB(0, 0, 255));
        CPen* previous = dc.SelectObject(&blue);
        for (int pass = 0; pass < 2; ++pass) {
            dc.SelectClipRgn(pass == 0 ? nullptr : &region);
            for (const auto& [a, b] : lines) {
                dc.MoveTo(a);
                dc.LineTo(b);
            }
        }
        dc.SelectClipRgn(nullptr);
        // The context outlives this lambda but the blue pen does not, so the earlier pen must be
        // back in place before the return.
        dc.SelectObject(previous);
    };
    QImage own = WhiteImage(100, 100);
    QImage borrowed = WhiteImage(100, 100);
    {
        CDC dc(&own);
        draw(dc);
    }
    {
        QPainter painter(&borrowed);
        // The context is declared after the painter it borrows and so is destroyed before it.
        CDC dc(&painter, CRect(0, 0, 100, 100));
        draw(dc);
    }
    EXPECT_EQ(own, borrowed);
    // Two blank images would also be equal; this makes sure that the lines really were drawn.
    EXPECT_GT(Ink(own).size(), 1000u);
}

TEST(CdcLines, OnAScaledPainterOrAHighDensityImageLinesAreTheScreensPixelsScaledUp) {
    // A printed page is drawn through a scaled painter, a high-density screen through an image
    // with a pixel ratio: either way the picture must be the screen's, each pixel a 4 x 4 cell.
    auto draw = [](CDC& dc) {
        dc.MoveTo(10, 5);
        dc.LineTo(10, 45);  // vertical, downwards
        dc.MoveTo(45, 30);
        dc.LineTo(15, 30);  // horizontal, leftwards
        dc.MoveTo(30, 44);
        dc.LineTo(30, 34);  // vertical, upwards
        CPen dotted(PS_DOT, 1, RGB(0, 0, 0));
        CPen* old = dc.SelectObject(&dotted);
        dc.MoveTo(5, 48);
        dc.LineTo(45, 48);  // a dotted grid line
        dc.SelectObject(old);
        CBrush hollow;
        // The initial brush is white, and the frame is drawn last around everything else. A filled
        // rectangle would wipe out the lines inside it.
        hollow.CreateHollowBrush();
        CBrush* oldBrush = dc.SelectObject(&hollow);
        // The right and bottom edges are exclusive, so the frame's last row is 49, directly below
        // the dotted line at 48 and the last row of the screen image.
        dc.Rectangle(2, 2, 48, 50);  // a chart's frame
        dc.SelectObject(oldBrush);
    };
    QImage screen = WhiteImage(50, 50);
    {
        CDC dc(&screen);
        draw(dc);
    }
    QImage printed = WhiteImage(200, 200);
    {
        QPainter painter(&printed);
        painter.scale(4, 4);
        CDC dc(&painter, CRect(0, 0, 50, 50), true);
        draw(dc);
    }
    QImage dense = WhiteImage(200, 200);
    // With a ratio of 4 the 200-pixel image measures 50 units across, so draw can use the same
    // coordinates. It is set before the context is made on the image.
    dense.setDevicePixelRatio(4);
    {
        CDC dc(&dense);
        draw(dc);
    }
    dense.setDevicePixelRatio(1);
    // The fast transformation repeats pixels without blending. Screen pixel (10, 5) becomes
    // columns 40 to 43 and rows 20 to 23, which is what the other two pictures must hold exactly.
    const QImage scaledUp = screen.scaled(200, 200, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_EQ(printed, scaledUp);
    EXPECT_EQ(dense, scaledUp);

    // A sloped line is as wide as the others: a 45-degree line one unit (4 pixels) wide
    // crosses each row of pixels over 4 * sqrt(2) = 5.7 of them.
    QImage sloped = WhiteImage(200, 200);
    {
        QPainter painter(&sloped);
        painter.scale(4, 4);
        CDC dc(&painter, CRect(0, 0, 50, 50), true);
        dc.MoveTo(10, 10);
        dc.LineTo(40, 40);
    }
    // The line runs from pixel row 40 to 160, so these rows stay clear of its ends. Steps of 7
    // reach all four pixel rows within a unit.
    for (int y = 60; y < 140; y += 7) {
        int ink = 0;
        for (int x = 0; x < 200; ++x) ink += sloped.pixel(x, y) != kWhite;
        // The lower bound rules out a hairline, about 1 pixel per row, and also a staircase of 4 x
        // 4 cells, which would give exactly 4.
        EXPECT_GE(ink, 5) << "row " << y;
        EXPECT_LE(ink, 7) << "row " << y;
    }
}

TEST(CdcShapes, RectangleAndEllipseExcludeTheRightAndBottomEdge) {
    QImage image = WhiteImage(20, 20);
    {
        CDC dc(&image);
        CBrush grey(RGB(128, 128, 128));
        dc.SelectObject(&grey);
        dc.Rectangle(2, 3, 7, 9);  // 5 x 6 pixels
    }
    EXPECT_EQ(InkBox(image), QRect(2, 3, 5, 6));
    // No pen was selected, so the outline comes from the black pen a new context starts with.
    EXPECT_EQ(image.pixel(2, 3), kBlack);               // outline: the pen
    EXPECT_EQ(image.pixel(6, 8), kBlack);               // last column and row still outline
    EXPECT_EQ(image.pixel(4, 5), qRgb(128, 128, 128));  // inside: the brush

    QImage circle = WhiteImage(20, 20);
    {
        CDC dc(&circle);
        dc.Ellipse(5, 5, 10, 10);  // the chart's circle marker at u = 1: 5 pixels across
    }
    // The initial brush is white and leaves no ink inside, so the box is that of the outline
    // alone. It must reach columns and rows 5 and 9.
    EXPECT_EQ(InkBox(circle), QRect(5, 5, 5, 5));
}

TEST(CdcShapes, PolygonIsFilledWithTheBrushAndOutlinedWithThePen) {
    QImage image = WhiteImage(20, 20);
    {
        CDC dc(&image);
        CPen red(PS_SOLID, 1, RGB(255, 0, 0));
        CBrush blue(RGB(0, 0, 255));
        dc.SelectObject(&red);
        dc.SelectObject(&blue);
        // The first point is not repeated at the end; Polygon closes the shape itself. Each corner
        // is 6 pixels from the centre (10, 10), which leaves room to probe the fill away from the
        // outline.
        const POINT diamond[] = {{4, 10}, {10, 16}, {16, 10}, {10, 4}};
        dc.Polygon(diamond, 4);
    }
    EXPECT_EQ(image.pixel(10, 10), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(10, 4), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(4, 10), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(2, 2), kWhite);
}

TEST(CdcObjects, SelectObjectReturnsThePreviousObject) {
    QImage image = WhiteImage(4, 4);
    CDC dc(&image);
    CPen pen(PS_DOT, 1, RGB(1, 2, 3));
    CBrush brush(RGB(4, 5, 6));
    CFont font;
    const LOGFONT lf = Font(20);
    font.CreateFontIndirect(&lf);
    // A new context already holds a pen, a brush and a font, so callers can keep what the first
    // SelectObject returns and put it back later.
    CPen* stockPen = dc.SelectObject(&pen);
    CBrush* stockBrush = dc.SelectObject(&brush);
    CFont* stockFont = dc.SelectObject(&font);
    ASSERT_NE(stockPen, nullptr);
    ASSERT_NE(stockBrush, nullptr);
    ASSERT_NE(stockFont, nullptr);
    // The comparison is by address: the context returns the caller's own object, not a copy.
    EXPECT_EQ(dc.SelectObject(stockPen), &pen);
    EXPECT_EQ(dc.SelectObject(stockBrush), &brush);
    EXPECT_EQ(dc.SelectObject(stockFont), &font);
    EXPECT_EQ(stockPen->GetColor(), RGB(0, 0, 0));
    EXPECT_EQ(stockBrush->GetColor(), RGB(255, 255, 255));
}

TEST(CdcText, FontsArePinnedToDejaVuSansWithTheCellHeightAsked) {
    QImage image = WhiteImage(4, 4);
    CDC dc(&image);
    for (int height : {13, 16, 24}) {
        CFont font;
        const LOGFONT lf = Font(height);
        font.CreateFontIndirect(&lf);
        // QFontInfo reports the font that was really matched, not the one requested, so the test
        // fails where DejaVu Sans is not available.
        EXPECT_EQ(QFontInfo(font.GetQFont()).family(), QStringLiteral("DejaVu Sans"));
        CFont* previous = dc.SelectObject(&font);
        // A positive height asks for the cell (ascent + descent), within a pixel of rounding.
        EXPECT_NEAR(dc.GetTextExtent("8").cy, height, 1) << height;
        // The font dies at the end of this round while the context goes on, so it must not stay
        // selected.
        dc.SelectObject(previous);
    }
    CFont em;
    const LOGFONT negative = Font(-20);
    em.CreateFontIndirect(&negative);
    // A negative height is the em size and goes straight to the pixel size: -20 gives 20, with no
    // allowance for rounding.
    EXPECT_EQ(em.GetQFont().pixelSize(), 20);
    CFont other;
    LOGFONT modern = Font(16);
    modern.lfPitchAndFamily = FF_MODERN;
    // This clears the name that Font filled in, so the choice rests on the family bits, and
    // FF_MODERN must lead to the fixed-pitch face.
    modern.lfFaceName[0] = 0;
    other.CreateFontIndirect(&modern);
    EXPECT_EQ(QFontInfo(other.GetQFont()).family(), QStringLiteral("DejaVu Sans Mono"));
}

TEST(CdcText, TextOutPutsTheCellsTopLeftCornerAtThePoint) {
    QImage image = WhiteImage(200, 60);
    CSize extent;
    {
        CDC dc(&image);
        CFont font;
        const LOGFONT lf = Font(20);
        font.CreateFontIndirect(&lf);
        CFont* previous = dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        // The extent depends on the selected font, so it is taken while that font is still in the
        // context.
        extent = dc.GetTextExtent("Hg8");
        dc.TextOut(50, 20, "Hg8");
        dc.SelectObject(previous);
    }
    const QRect ink = InkBox(image);
    ASSERT_FALSE(ink.isEmpty());
    // The ink lies inside the cell (50, 20) + extent and fills most of it.
    EXPECT_TRUE(QRect(50, 20, extent.cx, extent.cy).contains(ink))
        << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
    EXPECT_LE(ink.left(), 52);
    // For a cell 20 high, the ink must start at row 26 or above and, by the next check, reach row
    // 35 or below. Text placed by its baseline would miss these bounds.
    EXPECT_LE(ink.top(), 20 + extent.cy / 3);         // cap of the H near the top
    EXPECT_GE(ink.bottom(), 20 + extent.cy * 3 / 4);  // descender of the g near the bottom
}

TEST(CdcText, OpaqueModeFillsTheCellWithTheBackgroundColour) {
    QImage image = WhiteImage(100, 40);
    CSize extent;
    {
        CDC dc(&image);
        // The initial background is white and would not show on the image, hence green.
        dc.SetBkColor(RGB(0, 255, 0));
        ASSERT_EQ(dc.GetBkMode(), OPAQUE);
        extent = dc.GetTextExtent("ab");
        dc.TextOut(10, 5, "ab");
    }
    EXPECT_EQ(image.pixel(10, 5), qRgb(0, 255, 0));
    // The extent is exclusive: for a width of 14 the fill covers columns 10 to 23, and column 24
    // must still be white.
    EXPECT_EQ(image.pixel(10 + extent.cx - 1, 5 + extent.cy - 1), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(10 + extent.cx, 5), kWhite);
}

TEST(CdcText, EscapementNineHundredReadsBottomToTopFromThePoint) {
    QImage image = WhiteImage(60, 200);
    CSize extent;
    {
        CDC dc(&image);
        CFont font;
        const LOGFONT lf = Font(16, 900);
        font.CreateFontIndirect(&lf);
        CFont* previous = dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        // The extent is that of the unrotated text, so cx runs along the letters. For 70 x 16 the
        // turned cell covers columns 10 to 25 and rows 80 to 149.
        extent = dc.GetTextExtent("Amplitude");
        dc.TextOut(10, 150, "Amplitude");
        dc.SelectObject(previous);
    }
    const QRect ink = InkBox(image);
    ASSERT_FALSE(ink.isEmpty());
    // Rotated a quarter turn counter-clockwise about the point: the baseline runs upwards
    // from y = 150, the cell extends to the right of x = 10.
    EXPECT_TRUE(QRect(10, 150 - extent.cx, extent.cy, extent.cx).contains(ink));
    EXPECT_GT(ink.height(), extent.cx * 3 / 4);
    EXPECT_LT(ink.width(), extent.cy + 1);
}

TEST(CdcText, DrawTextAlignsInItsRectangleAndClipsToIt) {
    struct Case {
        unsigned flags;
        const char* where;
    };
    const Case cases[] = {
        {DT_LEFT | DT_TOP | DT_SINGLELINE, "top-left"},
        {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, "bottom-right"},
        {DT_CENTER | DT_VCENTER | DT_SINGLELINE, "centre"},
    };
    const CRect box(20, 10, 220, 110);
    for (const Case& c : cases) {
        QImage image = WhiteImage(240, 130);
        CSize extent;
        {
            CDC dc(&image);
            dc.SetBkMode(TRANSPARENT);
            extent = dc.GetTextExtent("12:34 x");
            // DrawText takes a pointer it may write through, so each case passes its own copy of
            // the box.
            CRect r = box;
            EXPECT_EQ(dc.DrawText("12:34 x", &r, c.flags), extent.cy);
        }
        const QRect ink = InkBox(image);
        ASSERT_FALSE(ink.isEmpty()) << c.where;
        QRect cell;
        // DT_LEFT and DT_TOP are zero and cannot be tested as bits; the top-left case is what
        // remains after the other two. Centring rounds down: a text 51 wide in the 200-wide box
        // starts 74 in.
        if (c.flags & DT_RIGHT)
            cell = QRect(box.right - extent.cx, box.bottom - extent.cy, extent.cx, extent.cy);
        else if (c.flags & DT_CENTER)
            cell = QRect(box.left + (box.Width() - extent.cx) / 2, box.top + (box.Height() - extent.cy) / 2,
                         extent.cx, extent.cy);
        else
            cell = QRect(box.left, box.top, extent.cx, extent.cy);
        EXPECT_TRUE(cell.contains(ink)) << c.where;
    }

    // Text wider than its box is cut at the box unless DT_NOCLIP.
    QImage clipped = WhiteImage(200, 40);
    {
        CDC dc(&clipped);
        CRect narrow(10, 5, 30, 35);
        dc.DrawText("a long line of text", &narrow, DT_LEFT | DT_SINGLELINE);
    }
    // QRect::contains is false for a null rectangle, so this check also fails if clipping removed
    // the text altogether.
    EXPECT_TRUE(QRect(10, 5, 20, 30).contains(InkBox(clipped)));

    QImage measured = WhiteImage(10, 10);
    CDC dc(&measured);
    // The rectangle starts at 1 x 1 to show that DT_CALCRECT replaces its size: the width of the
    // longest line and the height of both. Without DT_SINGLELINE the newline breaks the text, and
    // nothing is drawn.
    CRect calc(5, 5, 6, 6);
    const int height = dc.DrawText("one\ntwo lines", &calc, DT_CALCRECT);
    EXPECT_EQ(height, 2 * dc.GetTextExtent("x").cy);
    EXPECT_EQ(calc.Width(), dc.GetTextExtent("two lines").cx);
    EXPECT_EQ(calc.Height(), height);
    EXPECT_EQ(Ink(measured).size(), 0u);
}

TEST(CdcClip, ClipRegionLimitsDrawingAndTheClipBox) {
    QImage image = WhiteImage(50, 50);
    {
        CDC dc(&image);
        RECT box;
        EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
        EXPECT_EQ(CRect(box), CRect(0, 0, 50, 50));
        CRgn region;
        region.CreateRectRgn(10, 10, 20, 20);
        dc.SelectClipRgn(&region);
        dc.GetClipBox(&box);
        EXPECT_EQ(CRect(box), CRect(10, 10, 20, 20));
        // The fill asks for the whole image, but only the region, columns and rows 10 to 19, may
        // turn black.
        dc.FillSolidRect(0, 0, 50, 50, RGB(0, 0, 0));
        dc.SelectClipRgn(nullptr);
        dc.GetClipBox(&box);
        EXPECT_EQ(CRect(box), CRect(0, 0, 50, 50));
    }
    EXPECT_EQ(InkBox(image), QRect(10, 10, 10, 10));
}

TEST(CdcOrigin, WindowOriginShiftsDrawingAndRegionsStayInDeviceUnits) {
    QImage image = WhiteImage(50, 50);
    {
        CDC dc(&image);
        // Device is logical minus origin, so logical (110, 210) lands on (10, 10). The clip box is
        // reported in logical units and moves with the origin.
        dc.SetWindowOrg(100, 200);
        RECT box;
        dc.GetClipBox(&box);
        EXPECT_EQ(CRect(box), CRect(100, 200, 150, 250));  // logical
        CRect r(110, 210, 120, 220);
        dc.LPtoDP(&r);
        EXPECT_EQ(r, CRect(10, 10, 20, 20));
        dc.DPtoLP(&r);
        EXPECT_EQ(r, CRect(110, 210, 120, 220));
        dc.FillSolidRect(110, 210, 5, 5, RGB(0, 0, 0));
        CRgn region;
        // If the origin were applied to the region as well, it would begin at device (-70, -170),
        // off the image, and no red would appear.
        region.CreateRectRgn(30, 30, 40, 40);  // device
        dc.SelectClipRgn(&region);
        // This covers the whole image in device terms. The square at (10, 10) must stay black, as
        // it lies outside the region.
        dc.FillSolidRect(100, 200, 50, 50, RGB(255, 0, 0));
    }
    EXPECT_EQ(image.pixel(10, 10), kBlack);
    EXPECT_EQ(image.pixel(14, 14), kBlack);
    EXPECT_EQ(image.pixel(15, 15), kWhite);
    EXPECT_EQ(image.pixel(30, 30), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(39, 39), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(40, 40), kWhite);
    EXPECT_EQ(image.pixel(29, 29), kWhite);
}

TEST(CdcAttributes, FillSolidRectMakesItsColourTheBackgroundColour) {
    QImage image = WhiteImage(10, 10);
    CDC dc(&image);
    EXPECT_EQ(dc.GetBkColor(), RGB(255, 255, 255));
    EXPECT_EQ(dc.SetBkColor(RGB(1, 2, 3)), RGB(255, 255, 255));
    // The fill leaves its colour behind as the background, which later opaque text would use. A
    // caller who needs the old colour must set it again.
    dc.FillSolidRect(0, 0, 2, 2, RGB(9, 8, 7));
    EXPECT_EQ(dc.GetBkColor(), RGB(9, 8, 7));
    EXPECT_EQ(dc.SetTextColor(RGB(4, 4, 4)), RGB(0, 0, 0));
    EXPECT_EQ(dc.SetBkMode(TRANSPARENT), OPAQUE);
    EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
}

TEST(CdcCopy, BitBltCopiesFromAMemoryContextHonouringItsOrigin) {
    QImage source = WhiteImage(20, 20);
    QImage target = WhiteImage(40, 40);
    {
        CDC memory(&source);
        memory.SetWindowOrg(100, 100);
        // Logical 105 to 107 is device 5 to 7 in the source image.
        memory.FillSolidRect(105, 105, 3, 3, RGB(0, 0, 255));
        CDC dc(&target);
        // The source point is in the memory context's logical units: (100, 100) is its device (0,
        // 0). Source pixel 5 therefore lands on target pixel 15. The memory context is still open,
        // so what it drew must already be visible to the copy.
        EXPECT_TRUE(dc.BitBlt(10, 10, 20, 20, &memory, 100, 100, SRCCOPY));
        CDC plain;  // no image: not a source
        EXPECT_FALSE(dc.BitBlt(0, 0, 5, 5, &plain, 0, 0, SRCCOPY));
    }
    EXPECT_EQ(target.pixel(15, 15), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(17, 17), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(18, 18), kWhite);
    EXPECT_EQ(InkBox(target), QRect(15, 15, 3, 3));
}

TEST(CdcContexts, BorrowedPainterPrinterAndEmptyContext) {
    QImage image = WhiteImage(30, 30);
    {
        QPainter painter(&image);
        CDC dc(&painter, CRect(5, 5, 25, 25));
        EXPECT_FALSE(dc.IsPrinting());
        RECT box;
        dc.GetClipBox(&box);
        EXPECT_EQ(CRect(box), CRect(5, 5, 25, 25));
        // The rectangle given to the context sets the clip box it reports but does not cut the
        // drawing: this line lies above it, and pixel (9, 0) is still expected to be black.
        dc.MoveTo(0, 0);
        dc.LineTo(10, 0);
        // A second context borrows the same painter while the first is still open. Only the third
        // argument makes it count as printing.
        CDC printing(&painter, CRect(0, 0, 30, 30), true);
        EXPECT_TRUE(printing.IsPrinting());
    }
    EXPECT_EQ(image.pixel(9, 0), kBlack);

    // The folder and the page in it are deleted when this object goes, so it is declared before
    // the printer that writes there.
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("page.pdf"));
    {
        // The block ends the context, and with it the print job, before the file's size is
        // checked.
        CDC dc(&printer);
        EXPECT_TRUE(dc.IsPrinting());
        RECT page;
        dc.GetClipBox(&page);
        EXPECT_EQ(page.right, printer.width());
        EXPECT_EQ(page.bottom, printer.height());
        dc.Rectangle(100, 100, 1000, 1000);
        dc.TextOut(200, 200, "printed");
    }
    EXPECT_GT(QFileInfo(dir.filePath("page.pdf")).size(), 0);

    CDC nothing;  // every operation is a harmless no-op
    nothing.MoveTo(1, 1);
    // Calls on an empty context still report success, so drawing code need not treat it as a
    // failure. Text can be measured too, without any image behind it.
    EXPECT_TRUE(nothing.LineTo(5, 5));
    EXPECT_TRUE(nothing.TextOut(0, 0, "x"));
    EXPECT_GT(nothing.GetTextExtent("x").cx, 0);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt needs the application object before fonts and text can be used, so it is made before any
    // test runs and lives until they are done. Qt and then GoogleTest each take their own options
    // out of argc and argv.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
