#pragma once
// Pens, brushes, fonts and clip regions as the drawing code creates them: made from the Windows
// parameters (style, width, COLORREF, a LOGFONT record, a rectangle) and turned into the Qt
// objects once, at creation, so that selecting them into a CDC is cheap.
//
// Like their Windows counterparts they are plain values owned by whoever creates them; a CDC
// only remembers which one is selected. An object must outlive its selection into a context
// (select the previous object back before destroying it).
#include <QBrush>
#include <QFont>
#include <QPen>
#include <QRegion>

#include "platform/gdi_types.h"

QColor ToQColor(COLORREF color);
COLORREF FromQColor(const QColor& color);

class CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    bool IsCreated() const { return m_created; }
    // Returns the object to the state before creation; a no-op for one never created.
    virtual bool DeleteObject();

protected:
    bool m_created = false;
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    // Width 0 or 1 is the one-pixel pen. The pen's line ends are flat, so that a line leaves
    // out its end pixel.
    bool CreatePen(int style, int width, COLORREF color);
    bool DeleteObject() override;

    int GetStyle() const { return m_style; }
    int GetWidth() const { return m_width; }
    COLORREF GetColor() const { return m_color; }
    const QPen& GetQPen() const { return m_pen; }

private:
    int m_style = PS_SOLID;
    int m_width = 1;
    COLORREF m_color = 0;
    QPen m_pen;
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    bool CreateSolidBrush(COLORREF color);
    // A brush that fills nothing (outlines only).
    bool CreateHollowBrush();
    bool DeleteObject() override;

    bool IsHollow() const { return m_hollow; }
    COLORREF GetColor() const { return m_color; }
    const QBrush& GetQBrush() const { return m_brush; }

private:
    COLORREF m_color = 0;
    bool m_hollow = false;
    QBrush m_brush;
};

class CFont : public CGdiObject {
public:
    CFont() = default;
    // Face "Swiss" or family FF_SWISS (and an empty face) resolve to the system sans serif,
    // pinned to DejaVu Sans so that text metrics are the same on every machine of ours;
    // FF_ROMAN to DejaVu Serif, FF_MODERN to DejaVu Sans Mono; any other face is asked for by
    // name. Text is drawn without antialiasing.
    bool CreateFontIndirect(const LOGFONT* logFont);
    bool DeleteObject() override;

    const LOGFONT& GetLogFont() const { return m_logFont; }
    const QFont& GetQFont() const { return m_font; }
    // Counter-clockwise rotation of the text's baseline in tenths of a degree.
    int GetEscapement() const { return m_logFont.lfEscapement; }

private:
    LOGFONT m_logFont;
    QFont m_font;
};

class CRgn : public CGdiObject {
public:
    CRgn() = default;
    // Right and bottom edges excluded, as everywhere.
    bool CreateRectRgn(int left, int top, int right, int bottom);
    bool CreateRectRgnIndirect(const RECT* rect);
    bool DeleteObject() override;

    const QRegion& GetQRegion() const { return m_region; }
    CRect GetBoundingRect() const;

private:
    QRegion m_region;
};
