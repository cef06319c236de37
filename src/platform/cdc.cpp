// The drawing context over QPainter: Windows coordinate conventions on Qt's aliased raster.
#include "platform/cdc.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QStringList>
#include <cstdlib>
#include <vector>

namespace {

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

CRect FromQRect(const QRect& r) {
    if (r.isEmpty()) return CRect();
    return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

LOGFONT DefaultLogFont() {
    LOGFONT lf;
    lf.lfHeight = 16;
    lf.lfWeight = FW_NORMAL;
    lf.lfPitchAndFamily = FF_SWISS;
    return lf;
}

}  // namespace

CDC::CDC() {
    m_stockPen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    m_stockBrush.CreateSolidBrush(RGB(255, 255, 255));
    LOGFONT lf = DefaultLogFont();
    m_stockFont.CreateFontIndirect(&lf);
    m_pen = &m_stockPen;
    m_brush = &m_stockBrush;
    m_font = &m_stockFont;
}

CDC::CDC(QPainter* painter, const CRect& clipBox, bool printing) : CDC() {
    m_bPrinting = printing;
    AttachPainter(painter, false, clipBox);
}

CDC::CDC(QImage* image) : CDC() {
    m_image = image;
    auto* painter = new QPainter();
    if (image && !image->isNull() && painter->begin(image)) {
        AttachPainter(painter, true, CRect(0, 0, image->width(), image->height()));
    } else {
        delete painter;
    }
}

CDC::CDC(QPrinter* printer) : CDC() {
    m_bPrinting = true;
    auto* painter = new QPainter();
    if (printer && painter->begin(printer)) {
        AttachPainter(painter, true, CRect(0, 0, printer->width(), printer->height()));
    } else {
        delete painter;
    }
}

CDC::~CDC() { DetachPainter(); }

void CDC::AttachPainter(QPainter* painter, bool owned, const CRect& deviceClip) {
    DetachPainter();
    m_painter = painter;
    if (owned) m_ownedPainter.reset(painter);
    m_deviceClip = deviceClip;
    if (!m_painter) return;
    m_baseTransform = m_painter->transform();
    // A printer page's painter is scaled, and so is every painter on a high-density surface
    // (an image or widget with a pixel ratio above 1): there a logical unit covers several
    // device pixels, and the drawing must look like the screen's pixels scaled up.
    const qreal ratio = m_painter->device() ? m_painter->device()->devicePixelRatioF() : 1.0;
    m_unscaled = m_baseTransform.type() <= QTransform::TxTranslate && ratio == 1.0;
    ApplyDefaults();
    m_pixels = nullptr;
    if (m_image && m_painter->isActive() && m_painter->paintEngine() &&
        m_painter->paintEngine()->type() == QPaintEngine::Raster && m_image->devicePixelRatio() == 1.0 &&
        m_baseTransform.isIdentity() &&
        (m_image->format() == QImage::Format_RGB32 || m_image->format() == QImage::Format_ARGB32 ||
         m_image->format() == QImage::Format_ARGB32_Premultiplied)) {
        m_pixels = m_image->bits();
        m_pixelStride = m_image->bytesPerLine();
    }
}

void CDC::DetachPainter() {
    m_pixels = nullptr;
    if (m_ownedPainter) {
        if (m_ownedPainter->isActive()) m_ownedPainter->end();
        m_ownedPainter.reset();
    }
    m_painter = nullptr;
}

void CDC::ApplyDefaults() {
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setRenderHint(QPainter::TextAntialiasing, false);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_painter->setPen(PainterPen());
    m_painter->setBrush(m_brush->GetQBrush());
    m_painter->setFont(m_font->GetQFont());
    m_painter->setBackground(QBrush(ToQColor(m_bkColor)));
    m_painter->setBackgroundMode(m_bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
    if (m_hasClipRgn)
        m_painter->setClipRegion(m_clipRgn.translated(m_windowOrg.x, m_windowOrg.y));
    else
        m_painter->setClipping(false);
    ApplyTransform();
}

void CDC::ApplyTransform() {
    if (m_painter)
        m_painter->setTransform(QTransform::fromTranslate(-m_windowOrg.x, -m_windowOrg.y) * m_baseTransform);
}

int CDC::GetClipBox(RECT* rect) const {
    CRect box = m_deviceClip;
    if (m_hasClipRgn) box.IntersectRect(box, FromQRect(m_clipRgn.boundingRect()));
    box.OffsetRect(m_windowOrg.x, m_windowOrg.y);
    if (rect) *rect = box;
    if (box.IsRectEmpty()) return NULLREGION;
    return m_hasClipRgn && m_clipRgn.rectCount() > 1 ? COMPLEXREGION : SIMPLEREGION;
}

int CDC::SelectClipRgn(CRgn* rgn) {
    if (rgn) {
        m_hasClipRgn = true;
        m_clipRgn = rgn->GetQRegion();
    } else {
        m_hasClipRgn = false;
        m_clipRgn = QRegion();
    }
    if (m_painter) {
        // The painter's clip is given in logical coordinates; regions are device coordinates.
        if (m_hasClipRgn)
            m_painter->setClipRegion(m_clipRgn.translated(m_windowOrg.x, m_windowOrg.y));
        else
            m_painter->setClipping(false);
    }
    return GetClipBox(nullptr);
}

CPoint CDC::SetWindowOrg(int x, int y) {
    CPoint old = m_windowOrg;
    m_windowOrg = CPoint(x, y);
    ApplyTransform();
    if (m_painter && m_hasClipRgn) m_painter->setClipRegion(m_clipRgn.translated(x, y));
    return old;
}

void CDC::LPtoDP(RECT* rect) const {
    if (rect) static_cast<CRect*>(rect)->OffsetRect(-m_windowOrg.x, -m_windowOrg.y);
}

void CDC::DPtoLP(RECT* rect) const {
    if (rect) static_cast<CRect*>(rect)->OffsetRect(m_windowOrg.x, m_windowOrg.y);
}

void CDC::LPtoDP(POINT* point) const {
    if (!point) return;
    point->x -= m_windowOrg.x;
    point->y -= m_windowOrg.y;
}

void CDC::DPtoLP(POINT* point) const {
    if (!point) return;
    point->x += m_windowOrg.x;
    point->y += m_windowOrg.y;
}

COLORREF CDC::SetBkColor(COLORREF color) {
    COLORREF old = m_bkColor;
    m_bkColor = color;
    if (m_painter) m_painter->setBackground(QBrush(ToQColor(color)));
    return old;
}

COLORREF CDC::SetTextColor(COLORREF color) {
    COLORREF old = m_textColor;
    m_textColor = color;
    return old;
}

int CDC::SetBkMode(int mode) {
    int old = m_bkMode;
    m_bkMode = mode == TRANSPARENT ? TRANSPARENT : OPAQUE;
    if (m_painter) m_painter->setBackgroundMode(m_bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
    return old;
}

CPen* CDC::SelectObject(CPen* pen) {
    if (!pen) return nullptr;
    CPen* old = m_pen;
    m_pen = pen;
    if (m_painter) m_painter->setPen(PainterPen());
    return old;
}

CBrush* CDC::SelectObject(CBrush* brush) {
    if (!brush) return nullptr;
    CBrush* old = m_brush;
    m_brush = brush;
    if (m_painter) m_painter->setBrush(brush->GetQBrush());
    return old;
}

CFont* CDC::SelectObject(CFont* font) {
    if (!font) return nullptr;
    CFont* old = m_font;
    m_font = font;
    if (m_painter) m_painter->setFont(font->GetQFont());
    return old;
}

CPoint CDC::MoveTo(int x, int y) {
    CPoint old = m_position;
    m_position = CPoint(x, y);
    return old;
}

QPen CDC::PainterPen() const {
    QPen pen = m_pen->GetQPen();
    if (m_unscaled || !pen.isCosmetic()) return pen;
    // The one-pixel pen of the screen is one logical unit wide on a scaled painter, so that a
    // printed line is as wide, relative to the page, as it is on the screen (dpi / 96 dots
    // at a 96 dpi window) instead of a hairline of one printer dot. Solid lines get square
    // ends, closing the corners between the segments of a curve as the screen's pixels do;
    // dotted and dashed ones keep flat ends so that their pattern scales unchanged.
    pen.setWidthF(1.0);
    pen.setCosmetic(false);
    pen.setCapStyle(pen.style() == Qt::SolidLine ? Qt::SquareCap : Qt::FlatCap);
    return pen;
}

void CDC::DrawSegment(int x1, int y1, int x2, int y2) {
    // Qt draws a pixel for a zero-length line; Windows draws nothing.
    if (x1 == x2 && y1 == y2) return;
    const QPen& pen = m_pen->GetQPen();
    // A one-pixel solid line along an axis is a one-pixel-wide rectangle from its start up
    // to, not including, its end: exactly the Windows pixels, whichever way it is drawn, and
    // a plain memory fill on an image (a curve of many samples is mostly such lines). On a
    // scaled painter (a printed page, a high-density surface) the same rectangle covers the
    // same cells of the logical grid, so the page shows the screen's pixels scaled up.
    if (FillsAxisLines()) {
        if (x1 == x2) {
            const int top = y2 < y1 ? y2 + 1 : y1;
            FillColumn(x1, top, top + std::abs(y2 - y1), pen.color());
            return;
        }
        if (y1 == y2) {
            const int left = x2 < x1 ? x2 + 1 : x1;
            m_painter->fillRect(QRect(left, y1, std::abs(x2 - x1), 1), pen.color());
            return;
        }
    }
    if (pen.isCosmetic() && !m_unscaled) {
        // Through the middle of the cells the screen's line covers, with the pen one unit
        // wide (PainterPen): a line along an axis covers exactly its cells from the start up
        // to, not including, the end; a sloped one joins the centres of its end cells.
        if (x1 == x2 || y1 == y2) {
            // Exactly the cells, from the smaller end as the screen's pattern starts there;
            // the pen has flat ends here (only a dotted or dashed one comes this way).
            const int lo = x1 == x2 ? (y2 < y1 ? y2 + 1 : y1) : (x2 < x1 ? x2 + 1 : x1);
            const int hi = lo + (x1 == x2 ? std::abs(y2 - y1) : std::abs(x2 - x1));
            if (x1 == x2)
                m_painter->drawLine(QLineF(x1 + 0.5, lo, x1 + 0.5, hi));
            else
                m_painter->drawLine(QLineF(lo, y1 + 0.5, hi, y1 + 0.5));
            return;
        }
        m_painter->drawLine(QLineF(x1 + 0.5, y1 + 0.5, x2 + 0.5, y2 + 0.5));
        return;
    }
    if (pen.isCosmetic()) {
        // Qt covers an axis line from its smaller end up to, not including, the other; drawn
        // towards smaller coordinates both ends move by one unit.
        if (x1 == x2 && y2 < y1) {
            m_painter->drawLine(x1, y2 + 1, x1, y1 + 1);
            return;
        }
        if (y1 == y2 && x2 < x1) {
            m_painter->drawLine(x2 + 1, y1, x1 + 1, y1);
            return;
        }
    }
    m_painter->drawLine(x1, y1, x2, y2);
}

void CDC::FillColumn(int x, int top, int bottom, const QColor& color) {
    if (!m_pixels) {
        m_painter->fillRect(QRect(x, top, 1, bottom - top), color);
        return;
    }
    // On an image the painter would fill a one-pixel column row by row with a call per row;
    // writing the same opaque pixels directly costs a fraction of that, and a dense curve is
    // mostly such columns. Clipped like the painter: to the image and the clip region.
    const int dx = x - m_windowOrg.x;
    const int w = m_image->width();
    const int h = m_image->height();
    if (dx < 0 || dx >= w) return;
    const quint32 value = 0xFF000000u | (color.rgb() & 0x00FFFFFFu);
    auto fill = [&](int from, int to) {
        from = std::max(from, 0);
        to = std::min(to, h);
        unsigned char* p = m_pixels + from * m_pixelStride + dx * 4;
        for (int row = from; row < to; ++row, p += m_pixelStride) *reinterpret_cast<quint32*>(p) = value;
    };
    const int dTop = top - m_windowOrg.y;
    const int dBottom = bottom - m_windowOrg.y;
    if (!m_hasClipRgn) {
        fill(dTop, dBottom);
        return;
    }
    for (const QRect& r : m_clipRgn) {
        if (dx >= r.left() && dx <= r.right())
            fill(std::max(dTop, r.top()), std::min(dBottom, r.bottom() + 1));
    }
}

bool CDC::LineTo(int x, int y) {
    if (m_painter) DrawSegment(m_position.x, m_position.y, x, y);
    m_position = CPoint(x, y);
    return true;
}

bool CDC::FillsAxisLines() const {
    const QPen& pen = m_pen->GetQPen();
    return pen.isCosmetic() && pen.style() == Qt::SolidLine;
}

bool CDC::Polyline(const POINT* points, int count) {
    if (!points || count < 2) return false;
    if (!m_painter) return true;
    // One call per segment rather than one QPainter::drawPolyline or drawLines: Qt adjusts
    // the pixels where batched lines meet, and a polyline must draw what its LineTo's draw.
    if (!FillsAxisLines()) {
        for (int i = 1; i < count; ++i)
            DrawSegment(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
        return true;
    }
    // Consecutive vertical segments in one column (a dense curve's column goes up and down
    // several times) each touch the next at their shared point, so together they cover one
    // run of rows: filled once, as that run, instead of segment by segment over the same
    // rows again. The pen is opaque, so the pixels are the same.
    const QColor color = m_pen->GetQPen().color();
    bool pending = false;
    int runX = 0, runTop = 0, runBottom = 0;
    for (int i = 1; i < count; ++i) {
        const POINT& p = points[i - 1];
        const POINT& q = points[i];
        if (p.x == q.x) {
            if (p.y == q.y) continue;  // draws nothing and stays in the column
            const int top = q.y < p.y ? q.y + 1 : p.y;
            const int bottom = top + std::abs(q.y - p.y);
            if (pending && runX == p.x) {
                runTop = std::min(runTop, top);
                runBottom = std::max(runBottom, bottom);
                continue;
            }
            if (pending) FillColumn(runX, runTop, runBottom, color);
            pending = true;
            runX = p.x;
            runTop = top;
            runBottom = bottom;
            continue;
        }
        if (pending) FillColumn(runX, runTop, runBottom, color);
        pending = false;
        DrawSegment(p.x, p.y, q.x, q.y);
    }
    if (pending) FillColumn(runX, runTop, runBottom, color);
    return true;
}

bool CDC::Polygon(const POINT* points, int count) {
    if (!points || count < 2) return false;
    if (!m_painter) return true;
    if (!m_unscaled) {
        // Through the middle of the cells, as a scaled line is (DrawSegment).
        std::vector<QPointF> pts;
        pts.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) pts.emplace_back(points[i].x + 0.5, points[i].y + 0.5);
        m_painter->drawPolygon(pts.data(), count, Qt::OddEvenFill);
        return true;
    }
    std::vector<QPoint> pts;
    pts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) pts.emplace_back(points[i].x, points[i].y);
    m_painter->drawPolygon(pts.data(), count, Qt::OddEvenFill);
    return true;
}

bool CDC::Rectangle(int left, int top, int right, int bottom) {
    if (!m_painter) return true;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right - left < 1 || bottom - top < 1) return true;
    // A stroked QRect covers width + 1 pixels; Windows leaves out the right and bottom edge.
    // Scaled, the outline runs through the middle of the same cells (DrawSegment).
    if (!m_unscaled)
        m_painter->drawRect(QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1));
    else
        m_painter->drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    return true;
}

bool CDC::Ellipse(int left, int top, int right, int bottom) {
    if (!m_painter) return true;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right - left < 1 || bottom - top < 1) return true;
    if (!m_unscaled)
        m_painter->drawEllipse(QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1));
    else
        m_painter->drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
    return true;
}

void CDC::FillSolidRect(const RECT* rect, COLORREF color) {
    SetBkColor(color);
    if (m_painter && rect) m_painter->fillRect(ToQRect(*rect), ToQColor(color));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    CRect r(x, y, x + cx, y + cy);
    FillSolidRect(&r, color);
}

void CDC::DrawTextLine(int x, int y, const QString& text) {
    QFontMetrics fm(m_font->GetQFont());
    int esc = m_font->GetEscapement();
    m_painter->save();
    m_painter->translate(x, y);
    if (esc != 0) m_painter->rotate(-esc / 10.0);
    if (m_bkMode == OPAQUE)
        m_painter->fillRect(QRect(0, 0, fm.horizontalAdvance(text), fm.height()), ToQColor(m_bkColor));
    m_painter->setPen(QPen(ToQColor(m_textColor)));
    m_painter->setBackgroundMode(Qt::TransparentMode);
    m_painter->drawText(0, fm.ascent(), text);
    m_painter->restore();
}

bool CDC::TextOut(int x, int y, const QString& text) {
    if (m_painter && !text.isEmpty()) DrawTextLine(x, y, text);
    return true;
}

int CDC::DrawText(const QString& text, RECT* rect, unsigned format) {
    if (!rect) return 0;
    QFontMetrics fm(m_font->GetQFont());
    const int lineHeight = fm.height();
    QStringList lines;
    if (format & DT_SINGLELINE) {
        QString one = text;
        one.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << one;
    } else {
        QString all = text;
        all.remove(QLatin1Char('\r'));
        lines = all.split(QLatin1Char('\n'));
    }
    const int total = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }
    if (!m_painter) return total;
    const CRect box(*rect);
    int y = box.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_BOTTOM)
            y = box.bottom - total;
        else if (format & DT_VCENTER)
            y = box.top + (box.Height() - total) / 2;
    }
    const bool clip = !(format & DT_NOCLIP);
    if (clip) {
        m_painter->save();
        m_painter->setClipRect(ToQRect(box), m_painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    for (const QString& line : lines) {
        int w = fm.horizontalAdvance(line);
        int x = box.left;
        if (format & DT_CENTER)
            x = box.left + (box.Width() - w) / 2;
        else if (format & DT_RIGHT)
            x = box.right - w;
        if (!line.isEmpty()) DrawTextLine(x, y, line);
        y += lineHeight;
    }
    if (clip) m_painter->restore();
    return total;
}

CSize CDC::GetTextExtent(const QString& text) const {
    QFontMetrics fm(m_font->GetQFont());
    return CSize(fm.horizontalAdvance(text), fm.height());
}

bool CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, unsigned rop) {
    if (rop != SRCCOPY || !src || !src->m_image || !m_painter) return false;
    if (width <= 0 || height <= 0) return true;
    // The source rectangle is in image pixels, which a high-density image has more of.
    const qreal ratio = src->m_image->devicePixelRatio();
    QRectF source((xSrc - src->m_windowOrg.x) * ratio, (ySrc - src->m_windowOrg.y) * ratio, width * ratio,
                  height * ratio);
    m_painter->drawImage(QRectF(x, y, width, height), *src->m_image, source);
    return true;
}
