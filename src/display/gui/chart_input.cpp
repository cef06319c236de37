// Mouse and keyboard of the view's charts.
#include "display/gui/chart_input.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>

#include "display/gui/chart_navigator.h"
#include "display/gui/shown_charts.h"

// Turns the wheel, mouse and key events of one widget into range and cursor changes on the
// navigator, then asks for a repaint. A press picks the chart and the kind of drag, moves carry
// that drag on, and a release ends it; m_drag, m_chart, m_start, m_last and m_moved hold its state
// in between. Pixels become world values through the placements the navigator holds, so these must
// match the picture on the screen. A handler that returns false lets the event go on to the widget
// itself.
ChartInput::ChartInput(QWidget* widget, ChartNavigator& navigator, ShownCharts& shown)
    : QObject(widget), m_widget(widget), m_nav(navigator), m_shown(shown) {
    widget->installEventFilter(this);
    // Without tracking, Qt reports moves only while a button is held, and the readout under a free
    // pointer would stay still.
    widget->setMouseTracking(true);
    // Key events reach only a focused widget; this policy gives focus by click, Tab or wheel.
    widget->setFocusPolicy(Qt::WheelFocus);
}

// With the cursors on, the text goes out as a hover so that it does not replace the cursor values
// Painted puts in the readout.
void ChartInput::PointerReadout(QPoint at) {
    const int chart = m_nav.ChartAt(at.x(), at.y());
    if (chart < 0) return;
    const std::string text = m_shown.PointerText(chart, m_nav.Placement(chart).WorldX(at.x()));
    if (text.empty()) return;
    if (m_nav.CursorsOn())
        m_shown.ShowHover(QString::fromStdString(text));
    else
        m_shown.ShowReadout(QString::fromStdString(text));
}

void ChartInput::Painted() {
    if (!m_nav.CursorsOn()) return;
    QStringList parts;
    for (int c = 0; c < m_nav.ChartCount(); ++c) {
        const std::string text = m_shown.CursorText(c, m_nav.Cursor(0), m_nav.Cursor(1));
        if (text.empty()) continue;
        // The number is the chart's own place, not its place among the parts: if the first of two
        // charts has no text, the second still reads "2: ".
        parts << (m_nav.ChartCount() > 1 ? QStringLiteral("%1: ").arg(c + 1) : QString()) +
                     QString::fromStdString(text);
    }
    if (!parts.isEmpty()) m_shown.ShowReadout(parts.join(QStringLiteral("   |   ")));
}

// Each call goes one peak lower: the last peak found is the limit for the next search within the
// visible x span of the upper chart. NaN stands for "no limit" going in and "nothing found" coming
// out.
void ChartInput::Peak() {
    if (!m_shown.ShowsSpectrum() || m_nav.ChartCount() < 1) return;
    // Must come before LastPeak is read, because ToggleCursors forgets the last peak and places
    // both cursors anew.
    if (!m_nav.CursorsOn()) m_nav.ToggleCursors();
    const ChartPlacement& upper = m_nav.Placement(0);
    const auto last = m_nav.LastPeak();
    double peak = m_shown.PeakBelow(0, upper.xMin, upper.xMax, last ? *last : std::nan(""));
    // Past the lowest peak the search starts again from the highest.
    if (std::isnan(peak) && last) peak = m_shown.PeakBelow(0, upper.xMin, upper.xMax, std::nan(""));
    if (std::isnan(peak)) return;
    m_nav.SetPeak(peak);
    m_shown.Repaint();
}

bool ChartInput::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_widget) return false;
    switch (event->type()) {
        case QEvent::Wheel:
            return OnWheel(static_cast<QWheelEvent*>(event));
        case QEvent::MouseButtonPress:
            return OnPress(static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove:
            return OnMove(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease:
            return OnRelease(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonDblClick:
            return OnDoubleClick(static_cast<QMouseEvent*>(event));
        case QEvent::KeyPress:
            return OnKey(static_cast<QKeyEvent*>(event));
        default:
            return false;
    }
}

bool ChartInput::OnWheel(QWheelEvent* wheel) {
    const QPointF at = wheel->position();
    const int chart = m_nav.ChartAt(at.x(), at.y());
    const int delta = wheel->angleDelta().y();
    if (chart < 0 || delta == 0) return false;
    // One notch forward (120) gives 0.8 and one back gives 1 / 0.8 = 1.25, so the two cancel out;
    // a half step of 60 gives about 0.89.
    const double factor = std::pow(kWheelFactor, delta / 120.0);
    if (wheel->modifiers() & Qt::ControlModifier)
        m_nav.ZoomY(chart, at.y(), factor);
    else
        m_nav.ZoomX(chart, at.x(), factor);
    m_shown.Repaint();
    return true;
}

bool ChartInput::OnPress(QMouseEvent* mouse) {
    const QPoint at = mouse->position().toPoint();
    m_chart = m_nav.ChartAt(at.x(), at.y());
    if (m_chart < 0) return false;
    m_start = m_last = at;
    m_moved = false;
    if (mouse->button() == Qt::LeftButton) {
        // A cursor line under the pointer wins over the rubber band. CursorNear gives -1 while the
        // cursors are off, so a left drag is then a band.
        m_cursor = m_nav.CursorNear(m_chart, at.x());
        m_drag = m_cursor >= 0 ? Drag::Cursor : Drag::Band;
    } else if (mouse->button() == Qt::MiddleButton || mouse->button() == Qt::RightButton) {
        m_drag = Drag::Pan;
    } else {
        return false;
    }
    return true;
}

bool ChartInput::OnMove(QMouseEvent* mouse) {
    const QPoint at = mouse->position().toPoint();
    if (m_drag == Drag::None) {
        PointerReadout(at);
        // The move is only looked at here, so the widget still receives it.
        return false;
    }
    if (m_drag == Drag::Band) {
        // The drag may go up or left, which gives a rectangle of negative size until normalized.
        m_shown.ShowRubberBand(QRect(m_start, at).normalized());
    } else if (m_drag == Drag::Pan) {
        // The step is measured from the last position because earlier steps have already moved the
        // ranges. Only the first step is remembered, so one Back undoes the whole drag.
        m_nav.PanPixels(m_chart, at.x() - m_last.x(), at.y() - m_last.y(), !m_moved);
        m_shown.Repaint();
    } else {
        m_nav.SetCursor(m_cursor, m_nav.Placement(m_chart).WorldX(at.x()));
        m_shown.Repaint();
    }
    m_moved = true;
    m_last = at;
    return true;
}

bool ChartInput::OnRelease(QMouseEvent* mouse) {
    if (m_drag == Drag::None) return false;
    const QPoint at = mouse->position().toPoint();
    if (m_drag == Drag::Band) {
        m_shown.ShowRubberBand(QRect());
        // A plain click also ends here as a band of no size, which ZoomToPixels ignores.
        m_nav.ZoomToPixels(m_chart, m_start.x(), m_start.y(), at.x(), at.y());
        m_shown.Repaint();
    }
    m_drag = Drag::None;
    return true;
}

// Qt sends the second press of a double click as this event instead of a press, so OnPress does
// not run and no new drag starts.
bool ChartInput::OnDoubleClick(QMouseEvent* mouse) {
    if (mouse->button() != Qt::LeftButton) return false;
    m_nav.Fit();
    m_shown.Repaint();
    return true;
}

bool ChartInput::OnKey(QKeyEvent* key) {
    switch (key->key()) {
        case Qt::Key_Plus:
        // On many keyboards plus is the shifted equals key, so this zooms in without Shift.
        case Qt::Key_Equal:
            m_nav.ZoomXCentre(kKeyFactor);
            break;
        case Qt::Key_Minus:
            m_nav.ZoomXCentre(1 / kKeyFactor);
            break;
        case Qt::Key_Left:
            m_nav.PanX(-kKeyPan);
            break;
        case Qt::Key_Right:
            m_nav.PanX(kKeyPan);
            break;
        case Qt::Key_Up:
            m_nav.PanY(kKeyPan);
            break;
        case Qt::Key_Down:
            m_nav.PanY(-kKeyPan);
            break;
        case Qt::Key_Home:
            m_nav.Fit();
            break;
        case Qt::Key_Backspace:
            m_nav.Back();
            break;
        case Qt::Key_P:
            Peak();
            // Peak asks for its own repaint when it has moved the cursor, so the shared one below
            // is passed over.
            return true;
        default:
            return false;
    }
    m_shown.Repaint();
    return true;
}
