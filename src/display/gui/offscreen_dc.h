#pragma once
// COffscreenDC: a drawing context for one paint that draws into an image of the area being
// repainted (the target's clip box, or a given rectangle), cleared first to the target's
// background colour, and copies the finished picture to the target in one transfer when it is
// destroyed, so that a repaint never shows a half-drawn chart. On a printing target there is no
// image: drawing goes straight to the target (its area still cleared first).
//
// Lives on the stack of one paint on the GUI thread; shares nothing.
#include <QImage>

#include "platform/cdc.h"

class COffscreenDC : public CDC {
public:
    // rect: the area in the target's logical coordinates; null: the target's clip box.
    explicit COffscreenDC(CDC* target, const CRect* rect = nullptr);
    ~COffscreenDC() override;

    operator CDC*() { return this; }

    const CRect& GetArea() const { return m_area; }
    bool IsBuffered() const { return m_buffered; }

private:
    QImage m_bitmap;
    CDC* m_target;
    CRect m_area;
    bool m_buffered;
};
