// The off-screen surface of one paint: an image of the repainted area, copied back in one go.
#include "display/gui/offscreen_dc.h"

#include <QPaintDevice>
#include <QPainter>

COffscreenDC::COffscreenDC(CDC* target, const CRect* rect)
    : m_target(target), m_buffered(target && !target->IsPrinting()) {
    if (rect)
        m_area = *rect;
    else if (target)
        target->GetClipBox(&m_area);

    QPainter* targetPainter = target ? target->GetPainter() : nullptr;
    if (m_buffered) {
        // One logical unit is one device pixel, except on a high-density screen where the
        // image carries the same pixel ratio as the widget so that nothing is blurred.
        qreal ratio = 1.0;
        if (targetPainter && targetPainter->device()) ratio = targetPainter->device()->devicePixelRatioF();
        if (!m_area.IsRectEmpty()) {
            m_bitmap =
                QImage(qRound(m_area.Width() * ratio), qRound(m_area.Height() * ratio), QImage::Format_RGB32);
            m_bitmap.setDevicePixelRatio(ratio);
        }
        if (m_bitmap.isNull()) {
            // Nothing to buffer into (empty area, or no memory for the image): draw straight
            // onto the target instead of losing the paint.
            m_buffered = false;
        } else {
            m_image = &m_bitmap;
            AttachPainter(new QPainter(&m_bitmap), true, CRect(0, 0, m_area.Width(), m_area.Height()));
            SetWindowOrg(m_area.left, m_area.top);
        }
    }
    if (!m_buffered) {
        m_bPrinting = target && target->IsPrinting();
        if (targetPainter) {
            // Borrowed: what this surface changes on the painter is put back at the end.
            targetPainter->save();
            RECT box{};
            target->GetClipBox(&box);
            AttachPainter(targetPainter, false, box);
        }
    }
    if (target) FillSolidRect(&m_area, target->GetBkColor());
}

COffscreenDC::~COffscreenDC() {
    if (m_buffered) {
        // End the painter first so that the image is complete before it is copied.
        DetachPainter();
        if (m_target)
            m_target->BitBlt(m_area.left, m_area.top, m_area.Width(), m_area.Height(), this, m_area.left,
                             m_area.top, SRCCOPY);
    } else {
        QPainter* painter = m_painter;
        DetachPainter();
        if (painter) painter->restore();
    }
    m_image = nullptr;
}
