#pragma once
// CDC: the drawing context the chart and the measurement view draw on, a QPainter seen through
// the Windows device-context conventions that their layout arithmetic relies on:
//  - integer pixel coordinates, y growing downwards, one logical unit = one device pixel;
//    on a scaled painter (a printed page, a high-density surface) the screen's pixels
//    scaled up: a one-pixel pen covers one logical unit, lines cover the same cells;
//  - LineTo and Polyline leave out the pixel of their end point (exactly for horizontal and
//    vertical lines; a sloped line drawn towards smaller coordinates of its longer axis leaves
//    out its start pixel instead, as Qt rasterises a line the same both ways); a zero-length
//    line draws nothing; a Polyline draws exactly what the same LineTo's draw;
//  - Rectangle and Ellipse exclude the right and bottom edge of the box they are given;
//  - TextOut puts the top-left corner of the text's character cell at the point;
//  - a current position (MoveTo/LineTo), background mode and colour, text colour, and one
//    selected pen, brush and font, each selected object returning the previous one;
//  - no antialiasing, so lines land on exact pixels.
//
// Strings are QString throughout (UTF-8 literals convert implicitly): the micro and squared
// signs arrive as their Unicode characters.
//
// The context draws on a QPainter it may or may not own: one borrowed from a widget's paint
// (with that paint's clip box), one of its own on a QImage (a memory context, the source of
// BitBlt), or one of its own on a QPrinter. While a CDC lives it owns the painter's pen, brush,
// font and clipping: draw on one painter through one CDC at a time.
//
// The drawing operations are virtual so that a test can record what was drawn.
//
// Threads: like every QPainter, a CDC is used on the thread that created it (the GUI thread for
// widgets and printers, any one thread for an image).
#include <QPen>
#include <QString>
#include <QTransform>
#include <memory>

#include "platform/gdi_objects.h"
#include "platform/gdi_types.h"

class QImage;
class QPainter;
class QPrinter;

class CDC {
public:
    // A context with nothing to draw on: every drawing operation is a no-op (a recording
    // subclass in tests, or COffscreenDC before it has its surface).
    CDC();
    // Borrows a painter that is already active. clipBox is the area, in the painter's
    // coordinates, that this paint may change (for a widget paint: the paint event's rect).
    CDC(QPainter* painter, const CRect& clipBox, bool printing = false);
    // A memory context on an image: owns a painter on it. The clip box is the whole image.
    explicit CDC(QImage* image);
    // A printing context: owns a painter on the printer, whose page (in printer dots) is the
    // clip box. IsPrinting() is true.
    explicit CDC(QPrinter* printer);
    virtual ~CDC();

    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    QPainter* GetPainter() const { return m_painter; }
    // The image of a memory context; null otherwise.
    QImage* GetImage() const { return m_image; }
    bool IsPrinting() const { return m_bPrinting; }

    // Bounding box of the area drawing can reach (the device's clip box cut by the selected
    // clip region), in logical coordinates.
    virtual int GetClipBox(RECT* rect) const;
    // rgn in device coordinates; null removes the clip region. Returns the region type of
    // the resulting clip box.
    virtual int SelectClipRgn(CRgn* rgn);

    // Logical (x, y) is drawn at device (x - org.x, y - org.y).
    CPoint SetWindowOrg(int x, int y);
    CPoint GetWindowOrg() const { return m_windowOrg; }
    void LPtoDP(RECT* rect) const;
    void DPtoLP(RECT* rect) const;
    void LPtoDP(POINT* point) const;
    void DPtoLP(POINT* point) const;

    // Attributes. The initial state is that of a new Windows context: background white and
    // OPAQUE, text black, a black one-pixel solid pen, a white brush, a 16-pixel sans font.
    virtual COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return m_bkColor; }
    virtual COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return m_textColor; }
    virtual int SetBkMode(int mode);
    int GetBkMode() const { return m_bkMode; }

    virtual CPen* SelectObject(CPen* pen);
    virtual CBrush* SelectObject(CBrush* brush);
    virtual CFont* SelectObject(CFont* font);
    CPen* GetCurrentPen() const { return m_pen; }
    CBrush* GetCurrentBrush() const { return m_brush; }
    CFont* GetCurrentFont() const { return m_font; }

    // Lines from the current position; LineTo moves the current position to its end point.
    virtual CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    virtual bool LineTo(int x, int y);
    bool LineTo(POINT p) { return LineTo(p.x, p.y); }
    CPoint GetCurrentPosition() const { return m_position; }
    // Joins count points with the pen as count - 1 LineTo's would, without using or moving
    // the current position.
    virtual bool Polyline(const POINT* points, int count);
    // Closed and filled with the brush (alternate fill), outlined with the pen.
    virtual bool Polygon(const POINT* points, int count);
    // Outlined with the pen and filled with the brush, right and bottom edge excluded.
    virtual bool Rectangle(int left, int top, int right, int bottom);
    virtual bool Ellipse(int left, int top, int right, int bottom);
    // Fills with a solid colour, and makes that colour the background colour (as Windows does).
    virtual void FillSolidRect(const RECT* rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);

    // Text in the selected font and the text colour; in OPAQUE mode the character cell is
    // first filled with the background colour.
    virtual bool TextOut(int x, int y, const QString& text);
    // Flags DT_LEFT/DT_CENTER/DT_RIGHT, DT_TOP/DT_VCENTER/DT_BOTTOM (with DT_SINGLELINE),
    // DT_SINGLELINE, DT_NOCLIP, DT_CALCRECT (measures into *rect, draws nothing). Returns the
    // height of the text.
    virtual int DrawText(const QString& text, RECT* rect, unsigned format);
    // Advance width and cell height of the text in the selected font (ignoring its rotation).
    virtual CSize GetTextExtent(const QString& text) const;

    // Copies width x height from src's (xSrc, ySrc) to (x, y); src must be a memory context.
    virtual bool BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, unsigned rop);

protected:
    // For subclasses that get their surface after construction (COffscreenDC): draw on
    // painter from now on (owning it when owned is set), with the given device clip box.
    void AttachPainter(QPainter* painter, bool owned, const CRect& deviceClip);
    // Ends an owned painter (so that its image is complete) and detaches it.
    void DetachPainter();

    QPainter* m_painter = nullptr;
    QImage* m_image = nullptr;
    bool m_bPrinting = false;

private:
    void ApplyTransform();
    void ApplyDefaults();
    void DrawTextLine(int x, int y, const QString& text);
    void DrawSegment(int x1, int y1, int x2, int y2);
    // The selected pen as the painter gets it: on a scaled painter a one-pixel pen becomes
    // one logical unit wide.
    QPen PainterPen() const;
    void FillColumn(int x, int top, int bottom, const QColor& color);
    // One-pixel solid lines along an axis are filled as rectangles (see DrawSegment).
    bool FillsAxisLines() const;

    std::unique_ptr<QPainter> m_ownedPainter;
    // The pixels of a memory context's image (32 bits each), when vertical one-pixel spans can
    // be written into them directly: the same buffer the painter draws into, taken while the
    // painter is active and the image is its own; null otherwise.
    unsigned char* m_pixels = nullptr;
    qsizetype m_pixelStride = 0;
    QTransform m_baseTransform;  // the painter's own transform when it was attached
    // It only translates and its device has a pixel ratio of 1: a logical unit is a device
    // pixel. Otherwise lines are drawn as the screen's pixels scaled up.
    bool m_unscaled = true;
    CRect m_deviceClip;          // device coordinates
    bool m_hasClipRgn = false;
    QRegion m_clipRgn;  // device coordinates
    CPoint m_windowOrg;
    CPoint m_position;
    COLORREF m_bkColor = RGB(255, 255, 255);
    COLORREF m_textColor = RGB(0, 0, 0);
    int m_bkMode = OPAQUE;

    CPen m_stockPen;
    CBrush m_stockBrush;
    CFont m_stockFont;
    CPen* m_pen = nullptr;
    CBrush* m_brush = nullptr;
    CFont* m_font = nullptr;
};
