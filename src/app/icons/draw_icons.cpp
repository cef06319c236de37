// Draws the program's icons: the toolbar images at 16 x 15 and at twice that size, the
// application icon and the document icon at the sizes desktops ask for. The images are kept
// in the repository (the desktop's sizes with the package's files); run this after changing a
// drawing:
//   cmake --build build --target qel-draw-icons &&
//   build/src/app/qel-draw-icons src/app/icons packaging/icons
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>
#include <functional>

namespace {
// Every drawing works on a 16 x 15 grid; the painter is scaled for larger images.
using Drawing = std::function<void(QPainter&)>;

const QColor kInk(40, 40, 40);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 150, 40);
const QColor kRed(210, 30, 30);
const QColor kPaper(255, 255, 255);
const QColor kYellow(240, 200, 70);

// The round cap also makes drawPoint() give a round dot as wide as the pen, which drawPrint() and
// drawAbout() rely on.
QPen pen(const QColor& color, double width = 1.0) {
    QPen p(color, width);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// A sheet with its top right corner cut off 3.5 units each way, then the two edges of the fold.
// For drawNew() the sheet spans x 3.5 to 12.5 and the cut runs from (9, 1.5) to (12.5, 5).
// Coordinates ending in .5 centre a line of about one unit on a pixel, so it stays sharp at scale
// 1.
void page(QPainter& p, QRectF r) {
    QPainterPath path;
    const double fold = 3.5;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(pen(kInk, 0.9));
    p.setBrush(kPaper);
    p.drawPath(path);
    p.drawPolyline(QPolygonF{
        {r.right() - fold, r.top()}, {r.right() - fold, r.top() + fold}, {r.right(), r.top() + fold}});
}

// Gives steps + 1 points, both ends included; steps must be above zero. Painter y grows downwards,
// so the sine is subtracted to make the first half period rise on the image. For sine(3, 13, 7.5,
// 3, 1), point 12 of 48 has t = 0.25 and lies at (5.5, 4.5), the crest.
QPolygonF sine(double x0, double x1, double yMid, double amplitude, double periods, int steps = 48) {
    QPolygonF points;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        points << QPointF(x0 + t * (x1 - x0), yMid - amplitude * std::sin(2 * M_PI * periods * t));
    }
    return points;
}

void letter(QPainter& p, const QString& text, QRectF box, const QColor& color) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // Pixels of the grid, not of the image: the painter's scale makes the letter twice as high in
    // the @2x image.
    font.setPixelSize(8);
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, text);
}

void drawNew(QPainter& p) { page(p, QRectF(3.5, 1.5, 9, 12)); }

void drawOpen(QPainter& p) {
    p.setPen(pen(kInk, 0.9));
    // Painted from back to front: the darker rear of the folder first, then the lighter flap,
    // whose fill covers its lower part.
    p.setBrush(kYellow.darker(115));
    p.drawPolygon(QPolygonF{{1.5, 3.5}, {5.5, 3.5}, {6.5, 4.5}, {12.5, 4.5}, {12.5, 12.5}, {1.5, 12.5}});
    p.setBrush(kYellow);
    p.drawPolygon(QPolygonF{{3.5, 7.5}, {15, 7.5}, {12.5, 12.5}, {1.5, 12.5}});
}

void drawSave(QPainter& p) {
    p.setPen(pen(kInk, 0.9));
    // The body comes first, as the two lighter rectangles lie on top of it.
    p.setBrush(QColor(60, 90, 170));
    p.drawRoundedRect(QRectF(2.5, 1.5, 11, 12), 1, 1);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(5, 9.5, 6, 4));
}

void drawCopy(QPainter& p) {
    page(p, QRectF(1.5, 1.5, 8, 10));
    // Drawn second so that its paper fill hides the part of the first sheet beneath it, between x
    // 6.5 and 9.5.
    page(p, QRectF(6.5, 3.5, 8, 10));
}

void drawExport(QPainter& p) {
    page(p, QRectF(1.5, 1.5, 8, 12));
    p.setPen(pen(kInk, 0.7));
    for (double y : {5.5, 7.5, 9.5}) p.drawLine(QPointF(3, y), QPointF(7, y));
    p.setPen(pen(kGreen, 1.6));
    // The shaft starts on the sheet, whose right edge is at 9.5, and ends outside it, so the arrow
    // reads as leaving the page.
    p.drawLine(QPointF(8, 9.5), QPointF(14, 9.5));
    p.drawPolyline(QPolygonF{{11.5, 7}, {14.2, 9.5}, {11.5, 12}});
}

void drawStart(QPainter& p) {
    p.setPen(pen(kGreen.darker(130), 0.9));
    p.setBrush(kGreen);
    p.drawPolygon(QPolygonF{{4, 2}, {13, 7.5}, {4, 13}});
}

void drawStartAveraging(QPainter& p) {
    p.setPen(pen(kGreen.darker(130), 0.9));
    p.setBrush(kGreen);
    // Eight units wide against nine in drawStart(), and moved left, which leaves room for the bars
    // from x 11.5 on.
    p.drawPolygon(QPolygonF{{1.5, 2}, {9.5, 7.5}, {1.5, 13}});
    // Blocks stacked up: the spectra that are averaged.
    p.setPen(pen(kBlue, 1.3));
    for (double y : {4.0, 7.5, 11.0}) p.drawLine(QPointF(11.5, y), QPointF(14.5, y));
}

void drawStartContinuous(QPainter& p) {
    p.setPen(pen(kGreen.darker(130), 0.9));
    p.setBrush(kGreen);
    p.drawPolygon(QPolygonF{{1.5, 2}, {8.5, 7.5}, {1.5, 13}});
    // A loop with its arrow: blocks that go on until Stop.
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(kBlue, 1.3));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at 120 degrees and running 300 leaves a gap at the top from 60 to 120, and the arrowhead
    // drawn next sits on the end at 120.
    p.drawArc(QRectF(9, 4, 6, 7), 120 * 16, 300 * 16);
    p.setBrush(kBlue);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF{{9.3, 2.6}, {12.6, 4.0}, {9.8, 6.2}});
}

void drawStop(QPainter& p) {
    p.setPen(pen(kRed.darker(130), 0.9));
    p.setBrush(kRed);
    p.drawRoundedRect(QRectF(3, 2.5, 10, 10), 1, 1);
}

void drawAnalogOutput(QPainter& p) {
    p.setPen(pen(kInk, 0.9));
    p.setBrush(kPaper);
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 10), 1.5, 1.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(kBlue, 1.3));
    p.drawPolyline(sine(3, 13, 7.5, 3, 1));
}

void drawRelay(QPainter& p, const QString& name) {
    p.setPen(pen(kInk, 1.1));
    p.setBrush(kInk);
    p.drawEllipse(QPointF(2.5, 5), 1.2, 1.2);
    p.drawEllipse(QPointF(13.5, 5), 1.2, 1.2);
    // The lever ends at (11.5, 1.5), above and short of the right terminal at (13.5, 5), which is
    // what shows it as open.
    p.drawLine(QPointF(2.5, 5), QPointF(11.5, 1.5));  // the open contact
    letter(p, name, QRectF(3, 6.5, 10, 8.5), kBlue);
}

// The corner lies at (1.5, 13.5). The curves drawn after it start at x 2.5, one unit clear of the
// vertical axis.
void axes(QPainter& p) {
    p.setPen(pen(kInk, 0.9));
    p.drawPolyline(QPolygonF{{1.5, 1.5}, {1.5, 13.5}, {14.5, 13.5}});
}

void drawTimeSeries(QPainter& p) {
    axes(p);
    p.setPen(pen(kBlue, 1.2));
    // One and a half periods between y 3.5 and 11.5, clear of the horizontal axis at 13.5.
    p.drawPolyline(sine(2.5, 14.5, 7.5, 4, 1.5));
}

void drawSpectrum(QPainter& p) {
    axes(p);
    p.setPen(pen(kInk, 1.1));
    p.drawPolyline(QPolygonF{{2.5, 3}, {5, 5}, {6.5, 4}, {8, 8}, {9.5, 6.5}, {11, 10.5}, {14.5, 12}});
}

void drawStatistics(QPainter& p) {
    axes(p);
    p.setPen(Qt::NoPen);
    // Mostly transparent (alpha 50 of 255) and painted before the curve and the mean line, so both
    // stay in full colour over it. The band runs from 4.5 to 10.5, three units either side of the
    // mean at 7.5.
    p.setBrush(QColor(0, 0, 255, 50));
    p.drawRect(QRectF(2.5, 4.5, 12, 6));  // one standard deviation around the mean
    p.setPen(pen(kBlue, 1.1));
    p.drawPolyline(sine(2.5, 14.5, 7.5, 3.5, 2));
    p.setPen(pen(kRed, 1.1));
    p.drawLine(QPointF(2.5, 7.5), QPointF(14.5, 7.5));
}

void drawPrint(QPainter& p) {
    p.setPen(pen(kInk, 0.9));
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    // Layer order matters: the grey body covers the lower edge of the sheet going in, and the
    // sheet coming out is then painted over the body.
    p.setBrush(QColor(170, 170, 170));
    p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1, 1);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 9.5, 7, 4));
    p.setPen(pen(kGreen, 1.2));
    p.drawPoint(QPointF(12.5, 7.5));
}

void drawAbout(QPainter& p) {
    p.setPen(pen(kBlue.darker(150), 0.9));
    p.setBrush(QColor(40, 90, 220));
    p.drawEllipse(QPointF(8, 7.5), 6.2, 6.2);
    p.setPen(pen(kPaper, 1.6));
    p.drawLine(QPointF(8, 6.5), QPointF(8, 11));
    // With the stroke above it, this dot makes the letter "i"; it is visible because the pen has
    // width and a round cap.
    p.drawPoint(QPointF(8, 4.2));
}

// The application: a display with a blue time series over a black spectrum.
void drawApplication(QPainter& p, double size) {
    // The drawing has its own 32 x 32 grid, unlike the buttons' 16 x 15. Pens scale with it: at 16
    // pixels the factor is 0.5, so a 1.6 pen covers 0.8 of a pixel, and at 256 it is 8.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(pen(QColor(30, 40, 60), 1.2));
    p.setBrush(QColor(44, 62, 90));
    p.drawRoundedRect(QRectF(1, 3, 30, 26), 4, 4);
    p.setBrush(kPaper);
    p.setPen(pen(QColor(20, 20, 20), 0.8));
    p.drawRect(QRectF(4, 6, 24, 20));
    p.setPen(pen(QColor(120, 120, 120), 0.6));
    p.drawLine(QPointF(6, 8), QPointF(6, 24));
    p.drawLine(QPointF(6, 24), QPointF(26, 24));
    p.setPen(pen(kBlue, 1.6));
    // More steps than the default 48, as this curve is also drawn at 256 pixels, where short
    // straight pieces would show sooner.
    p.drawPolyline(sine(7, 26, 14, 5, 2, 80));
    p.setPen(pen(QColor(20, 20, 20), 1.0));
    p.drawPolyline(QPolygonF{{7, 18}, {11, 19.5}, {13, 18.8}, {16, 21}, {19, 20.2}, {22, 22.5}, {26, 23}});
}

// The document: a page with the same display in small.
void drawDocument(QPainter& p, double size) {
    p.scale(size / 32.0, size / 32.0);
    // The outline is spelled out here because page() has a fixed fold of 3.5; this one cuts 6.5
    // units, from (21, 1.5) to (27.5, 8).
    QPainterPath path;
    path.moveTo(5, 1.5);
    path.lineTo(21, 1.5);
    path.lineTo(27.5, 8);
    path.lineTo(27.5, 30.5);
    path.lineTo(5, 30.5);
    path.closeSubpath();
    p.setPen(pen(kInk, 1.0));
    p.setBrush(kPaper);
    p.drawPath(path);
    p.drawPolyline(QPolygonF{{21, 1.5}, {21, 8}, {27.5, 8}});
    p.setPen(pen(kBlue, 1.6));
    p.drawPolyline(sine(8, 25, 15, 4, 1.5, 60));
    p.setPen(pen(QColor(20, 20, 20), 1.0));
    p.drawPolyline(QPolygonF{{8, 22}, {12, 23.5}, {15, 23}, {18, 26}, {25, 27}});
}

bool save(const QImage& image, const QString& path) {
    // QImage::save() does not create directories, so the target folder must exist; a missing one
    // ends up here as a failure.
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QImage render(int width, int height, const std::function<void(QPainter&)>& draw) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels. Without this fill, whatever the drawing leaves uncovered
    // would be noise instead of transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    draw(painter);
    return image;
}
}  // namespace

int main(int argc, char** argv) {
    // Needed though no window opens: fonts, and so the letters on the relay icons, require a
    // QGuiApplication.
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    // Without a second argument the desktop icons go below the first directory, and without either
    // below the current one.
    const QDir desktopOut(argc > 2 ? QString::fromLocal8Bit(argv[2]) : out.path());
    // The first member is the file's stem. The relay entries are wrapped in lambdas because
    // drawRelay() takes a letter as well and does not fit Drawing by itself.
    const std::pair<const char*, Drawing> buttons[] = {
        {"new", drawNew},
        {"open", drawOpen},
        {"save", drawSave},
        {"copy", drawCopy},
        {"export", drawExport},
        {"start", drawStart},
        {"start-averaging", drawStartAveraging},
        {"start-continuous", drawStartContinuous},
        {"stop", drawStop},
        {"analog-output", drawAnalogOutput},
        {"relay-a", [](QPainter& p) { drawRelay(p, QStringLiteral("A")); }},
        {"relay-b", [](QPainter& p) { drawRelay(p, QStringLiteral("B")); }},
        {"time-series", drawTimeSeries},
        {"spectrum", drawSpectrum},
        {"statistics", drawStatistics},
        {"print", drawPrint},
        {"about", drawAbout},
    };
    bool ok = true;
    for (const auto& [name, draw] : buttons) {
        for (int scale : {1, 2}) {
            // Scale 1 gives 16 x 15 pixels and scale 2 gives 32 x 30. The painter is scaled by the
            // same factor, so one drawing serves both.
            const QImage image = render(16 * scale, 15 * scale, [&](QPainter& p) {
                p.scale(scale, scale);
                draw(p);
            });
            const QString file =
                QString::fromLatin1(name) + (scale == 2 ? QStringLiteral("@2x") : QString()) + ".png";
            // save() stands before "&& ok" so that it still runs after an earlier failure. One run
            // thus reports each file that could not be written, and ok stays false once it has
            // become so.
            ok = save(image, out.filePath(file)) && ok;
        }
    }
    ok = save(render(64, 64, [](QPainter& p) { drawApplication(p, 64); }), out.filePath("qel.png")) && ok;
    ok = save(render(64, 64, [](QPainter& p) { drawDocument(p, 64); }), out.filePath("qel-document.png")) &&
         ok;
    // The size is both the image's edge and the folder name: 48 goes to hicolor/48/qel.png, and
    // that folder must be there already.
    for (int size : {16, 32, 48, 128, 256}) {
        ok = save(render(size, size, [size](QPainter& p) { drawApplication(p, size); }),
                  desktopOut.filePath(QStringLiteral("hicolor/%1/qel.png").arg(size))) &&
             ok;
        ok = save(render(size, size, [size](QPainter& p) { drawDocument(p, size); }),
                  desktopOut.filePath(QStringLiteral("hicolor/%1/application-x-qel.png").arg(size))) &&
             ok;
    }
    // A nonzero exit lets a calling script or build step notice that at least one image was not
    // written.
    return ok ? 0 : 1;
}
