// The frequency-response view: painting, the cursor, printing.
#include "display/gui/response_view.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <cstdio>

#include "display/bode_axes.h"

// Shows a frequency sweep as a Bode plot with a cursor that the mouse or keys move from point to
// point. m_data holds both the sweep and the cursor's index, -1 meaning no cursor. Mouse and key
// input end in SetCursorPoint, which repaints and emits the readout, while window, printer and
// image all draw from the same m_data through DrawBode.
CResponseView::CResponseView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt then skips erasing the background, so a paint has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 240);
}

void CResponseView::SetData(BodeData data) {
    const int cursor = m_data.cursor;
    m_data = std::move(data);
    // The cursor keeps its index, not its frequency: index 12 survives a 20-point sweep but
    // becomes -1 with 10 points.
    m_data.cursor = cursor < static_cast<int>(m_data.sweep.hertz.size()) ? cursor : -1;
    update();
    // Only a cursor has something to say; without one the status bar keeps the sweep's progress.
    if (m_data.cursor >= 0) emit readoutChanged(ReadoutText());
}

void CResponseView::SetCursorPoint(int index) {
    // An index out of range removes the cursor, and the signal then carries an empty text.
    m_data.cursor = index >= 0 && index < static_cast<int>(m_data.sweep.hertz.size()) ? index : -1;
    update();
    emit readoutChanged(ReadoutText());
}

QString CResponseView::ReadoutText() const {
    const BodeSeries& s = m_data.sweep;
    const int i = m_data.cursor;
    if (i < 0 || i >= static_cast<int>(s.hertz.size())) return {};
    char text[200];
    // groupDelay may be shorter than hertz; a point without an entry reads as 0.
    std::snprintf(text, sizeof text, "f %s, %.3f dB, %.2f\u00b0, group delay %s", HertzText(s.hertz[i]).c_str(),
                  s.gainDb[i], s.phaseDeg[i], SecondsText(i < static_cast<int>(s.groupDelay.size()) ? s.groupDelay[i] : 0.0).c_str());
    return QString::fromUtf8(text);
}

void CResponseView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_layout = LayoutBode(rect(), m_data);
    DrawBode(painter, rect(), m_data);
}

void CResponseView::cursorAt(int x) {
    if (m_data.sweep.hertz.empty()) return;
    // Laid out afresh, since size or data may have changed since the last paint.
    m_layout = LayoutBode(rect(), m_data);
    SetCursorPoint(NearestPoint(m_data.sweep, m_layout.HertzAt(x)));
}

void CResponseView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) cursorAt(static_cast<int>(event->position().x()));
}

void CResponseView::mouseMoveEvent(QMouseEvent* event) {
    // A move event's button() is always NoButton, so the held buttons are tested.
    if (event->buttons() & Qt::LeftButton) cursorAt(static_cast<int>(event->position().x()));
}

void CResponseView::keyPressEvent(QKeyEvent* event) {
    const int n = static_cast<int>(m_data.sweep.hertz.size());
    if (n == 0) return QWidget::keyPressEvent(event);
    switch (event->key()) {
        case Qt::Key_Left:
            // Without a cursor, Left starts at the last point and Right at the first; both stop at
            // the ends.
            SetCursorPoint(m_data.cursor < 0 ? n - 1 : std::max(0, m_data.cursor - 1));
            return;
        case Qt::Key_Right:
            SetCursorPoint(m_data.cursor < 0 ? 0 : std::min(n - 1, m_data.cursor + 1));
            return;
        case Qt::Key_Escape:
            SetCursorPoint(-1);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

bool CResponseView::PrintPage(QPrinter& printer) const {
    // Set before begin(), as the orientation cannot change reliably while painting.
    printer.setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The painter's origin is already the printable area's corner, so only the size is taken.
    const QRect area(0, 0, page.width(), page.height());
    // Scale grows with width: 1600 pixels give 2.0.
    DrawBode(painter, area, m_data, area.width() / 800.0);
    return painter.end();
}

QImage CResponseView::Render(const QSize& size) const {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawBode(painter, image.rect(), m_data);
    return image;
}
