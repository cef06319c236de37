// Pens, brushes, fonts and regions: the Windows parameters turned into Qt objects.
#include "platform/gdi_objects.h"

#include <QFontMetricsF>
#include <QHash>
#include <cmath>
#include <cstring>

// COLORREF keeps red in its lowest byte, so 0x000000FF becomes pure red and 0x00FF0000 pure blue.
QColor ToQColor(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }

// Alpha has no place in a COLORREF and is dropped: a half-transparent red comes back as
// 0x000000FF.
COLORREF FromQColor(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

// The result tells whether there was something to delete, so a second call in a row returns false.
// The overrides reset their Qt object first and then end here, which keeps m_created and the Qt
// object in step.
bool CGdiObject::DeleteObject() {
    bool was = m_created;
    m_created = false;
    return was;
}

// May be called again on a created pen: each call overwrites the earlier one. A style outside the
// listed values draws solid, while GetStyle still reports the value that was passed.
bool CPen::CreatePen(int style, int width, COLORREF color) {
    m_style = style;
    m_width = width;
    m_color = color;
    Qt::PenStyle qtStyle = Qt::SolidLine;
    switch (style) {
        case PS_DASH:
            qtStyle = Qt::DashLine;
            break;
        case PS_DOT:
            qtStyle = Qt::DotLine;
            break;
        case PS_DASHDOT:
            qtStyle = Qt::DashDotLine;
            break;
        case PS_DASHDOTDOT:
            qtStyle = Qt::DashDotDotLine;
            break;
        case PS_NULL:
            qtStyle = Qt::NoPen;
            break;
        default:
            qtStyle = Qt::SolidLine;
            break;
    }
    // Width 0 is Qt's cosmetic one-pixel pen, the one that draws exact aliased pixels. Flat
    // ends leave out the last pixel of every line, as LineTo does.
    m_pen = QPen(QBrush(ToQColor(color)), width <= 1 ? 0 : width, qtStyle, Qt::FlatCap, Qt::MiterJoin);
    m_created = true;
    return true;
}

bool CPen::DeleteObject() {
    m_pen = QPen();
    return CGdiObject::DeleteObject();
}

bool CBrush::CreateSolidBrush(COLORREF color) {
    m_color = color;
    m_hollow = false;
    m_brush = QBrush(ToQColor(color));
    m_created = true;
    return true;
}

bool CBrush::CreateHollowBrush() {
    // Solid black is also colour 0, so only m_hollow tells the two brushes apart.
    m_color = 0;
    m_hollow = true;
    m_brush = QBrush(Qt::NoBrush);
    m_created = true;
    return true;
}

bool CBrush::DeleteObject() {
    m_brush = QBrush();
    m_hollow = false;
    return CGdiObject::DeleteObject();
}

namespace {

QString FamilyFor(const LOGFONT& lf) {
    // The length is bounded because a name of 32 characters fills the array and leaves no
    // terminating zero.
    QString face = QString::fromLatin1(lf.lfFaceName, static_cast<int>(strnlen(lf.lfFaceName, LF_FACESIZE)));
    // The family sits in the upper four bits; the mask removes the pitch bits, so 0x12 still
    // counts as FF_ROMAN (0x10).
    int family = lf.lfPitchAndFamily & 0xF0;
    // The serif and monospace tests must come before the sans serif one, which takes every empty
    // face that is left.
    if (family == FF_ROMAN && (face.isEmpty() || face == QLatin1String("Roman"))) return "DejaVu Serif";
    if (family == FF_MODERN && (face.isEmpty() || face == QLatin1String("Modern"))) return "DejaVu Sans Mono";
    if (face.isEmpty() || face == QLatin1String("Swiss")) return "DejaVu Sans";
    return face;
}

// Em size per pixel of cell height (ascent + descent) of a family, measured once at a large
// size: a positive LOGFONT height asks for the cell, Qt's pixel size is the em.
double EmPerCell(const QFont& font) {
    static QHash<QString, double> cache;
    auto it = cache.constFind(font.family());
    if (it != cache.constEnd()) return *it;
    QFont probe(font);
    // At 1000 pixels the rounding of the metrics hardly matters. If ascent and descent add up to
    // 1250, the ratio is 0.8, and a requested cell of 20 pixels gives an em of 16.
    probe.setPixelSize(1000);
    QFontMetricsF fm(probe);
    double cell = fm.ascent() + fm.descent();
    double ratio = cell > 0 ? 1000.0 / cell : 1.0;
    cache.insert(font.family(), ratio);
    return ratio;
}

}  // namespace

bool CFont::CreateFontIndirect(const LOGFONT* logFont) {
    // A null record leaves an earlier font in place and usable.
    if (!logFont) return false;
    m_logFont = *logFont;
    QFont font(FamilyFor(m_logFont));
    // The hint steers Qt's substitute when the family asked for is not installed.
    font.setStyleHint((m_logFont.lfPitchAndFamily & 0xF0) == FF_ROMAN    ? QFont::Serif
                      : (m_logFont.lfPitchAndFamily & 0xF0) == FF_MODERN ? QFont::Monospace
                                                                         : QFont::SansSerif,
                      QFont::NoAntialias);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setKerning(false);
    // Weight 0 means "don't care" and becomes 400; the clamp keeps other values in the range Qt
    // accepts.
    int weight = m_logFont.lfWeight == 0 ? FW_NORMAL : m_logFont.lfWeight;
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    font.setItalic(m_logFont.lfItalic != 0);
    font.setUnderline(m_logFont.lfUnderline != 0);
    font.setStrikeOut(m_logFont.lfStrikeOut != 0);
    int pixels = 0;
    // With a ratio of 0.8, height 20 gives 16 pixels, -20 gives 20 (already an em height, no
    // ratio), and 0 stands for a cell of 16, which gives 12.8 and rounds to 13.
    if (m_logFont.lfHeight > 0)
        pixels = static_cast<int>(std::lround(m_logFont.lfHeight * EmPerCell(font)));
    else if (m_logFont.lfHeight < 0)
        pixels = -m_logFont.lfHeight;
    else
        pixels = static_cast<int>(std::lround(16 * EmPerCell(font)));
    // Qt refuses a pixel size of 0 or less, so tiny heights end at 1.
    font.setPixelSize(std::max(pixels, 1));
    m_font = font;
    m_created = true;
    return true;
}

bool CFont::DeleteObject() {
    m_font = QFont();
    m_logFont = LOGFONT();
    return CGdiObject::DeleteObject();
}

// Corners may come in either order: left 10 and right 2 are swapped and cover the columns 2 to 9,
// a width of 8. Equal edges give an empty region that still counts as created.
bool CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    m_region = QRegion(left, top, right - left, bottom - top);
    m_created = true;
    return true;
}

bool CRgn::CreateRectRgnIndirect(const RECT* rect) {
    return rect && CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

bool CRgn::DeleteObject() {
    m_region = QRegion();
    return CGdiObject::DeleteObject();
}

CRect CRgn::GetBoundingRect() const {
    QRect r = m_region.boundingRect();
    if (r.isEmpty()) return CRect();
    // QRect::right() is the last column inside, one less than the exclusive edge a CRect needs.
    // For columns 2 to 9 it would give 9, while left plus width gives 10.
    return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}
