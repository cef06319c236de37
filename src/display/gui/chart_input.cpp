// Mouse and keyboard of the view's charts.
#include "display/gui/chart_input.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>
#include <QWheelEvent>
#include <cmath>

#include "display/gui/chart_navigator.h"
#include "display/gui/qel_view.h"
#include "display/record_readout.h"

ChartInput::ChartInput(CQELView* view) : QObject(view), m_view(view) {
    view->installEventFilter(this);
    view->setMouseTracking(true);
    view->setFocusPolicy(Qt::WheelFocus);
}

void ChartInput::Changed() { m_view->update(); }

void ChartInput::PointerReadout(QPoint at) {
    ChartNavigator& nav = m_view->Navigator();
    if (nav.CursorsOn()) return;
    const int chart = nav.ChartAt(at.x(), at.y());
    if (chart < 0) return;
    const std::string text =
        RecordPointerReadout(m_view->displayMode == CQELView::kSpectrum, chart + 1, nav.Placement(chart).WorldX(at.x()),
                             m_view->spectrumUnit);
    if (!text.empty()) m_view->SetReadout(QString::fromStdString(text));
}

void ChartInput::Painted() {
    const ChartNavigator& nav = m_view->Navigator();
    if (!nav.CursorsOn()) return;
    QStringList parts;
    const bool spectrum = m_view->displayMode == CQELView::kSpectrum;
    for (int c = 0; c < nav.ChartCount(); ++c) {
        const std::string text = RecordCursorReadout(spectrum, c + 1, nav.Cursor(0), nav.Cursor(1), m_view->spectrumUnit);
        if (text.empty()) continue;
        parts << (nav.ChartCount() > 1 ? QStringLiteral("%1: ").arg(c + 1) : QString()) + QString::fromStdString(text);
    }
    if (!parts.isEmpty()) m_view->SetReadout(parts.join(QStringLiteral("   |   ")));
}

void ChartInput::Peak() {
    ChartNavigator& nav = m_view->Navigator();
    if (m_view->displayMode != CQELView::kSpectrum || nav.ChartCount() < 1) return;
    if (!nav.CursorsOn()) nav.ToggleCursors();
    const ChartPlacement& upper = nav.Placement(0);
    const auto last = nav.LastPeak();
    double peak = RecordPeakBelow(1, upper.xMin, upper.xMax, last ? *last : std::nan(""));
    // Past the lowest peak the search starts again from the highest.
    if (std::isnan(peak) && last) peak = RecordPeakBelow(1, upper.xMin, upper.xMax, std::nan(""));
    if (std::isnan(peak)) return;
    nav.SetPeak(peak);
    Changed();
}

bool ChartInput::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_view) return false;
    ChartNavigator& nav = m_view->Navigator();
    switch (event->type()) {
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            const QPointF at = wheel->position();
            const int chart = nav.ChartAt(at.x(), at.y());
            const int delta = wheel->angleDelta().y();
            if (chart < 0 || delta == 0) return false;
            const double factor = std::pow(kWheelFactor, delta / 120.0);
            if (wheel->modifiers() & Qt::ControlModifier)
                nav.ZoomY(chart, at.y(), factor);
            else
                nav.ZoomX(chart, at.x(), factor);
            Changed();
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            m_chart = nav.ChartAt(at.x(), at.y());
            if (m_chart < 0) return false;
            m_start = m_last = at;
            m_moved = false;
            if (mouse->button() == Qt::LeftButton) {
                m_cursor = nav.CursorNear(m_chart, at.x());
                m_drag = m_cursor >= 0 ? Drag::Cursor : Drag::Band;
            } else if (mouse->button() == Qt::MiddleButton || mouse->button() == Qt::RightButton) {
                m_drag = Drag::Pan;
            } else {
                return false;
            }
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            if (m_drag == Drag::None) {
                PointerReadout(at);
                return false;
            }
            if (m_drag == Drag::Band) {
                m_view->SetRubberBand(QRect(m_start, at).normalized());
            } else if (m_drag == Drag::Pan) {
                nav.PanPixels(m_chart, at.x() - m_last.x(), at.y() - m_last.y(), !m_moved);
                Changed();
            } else {
                nav.SetCursor(m_cursor, nav.Placement(m_chart).WorldX(at.x()));
                Changed();
            }
            m_moved = true;
            m_last = at;
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (m_drag == Drag::None) return false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            if (m_drag == Drag::Band) {
                m_view->SetRubberBand(QRect());
                nav.ZoomToPixels(m_chart, m_start.x(), m_start.y(), at.x(), at.y());
                Changed();
            }
            m_drag = Drag::None;
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            nav.Fit();
            Changed();
            return true;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
                case Qt::Key_Plus:
                case Qt::Key_Equal:
                    nav.ZoomXCentre(kKeyFactor);
                    break;
                case Qt::Key_Minus:
                    nav.ZoomXCentre(1 / kKeyFactor);
                    break;
                case Qt::Key_Left:
                    nav.PanX(-kKeyPan);
                    break;
                case Qt::Key_Right:
                    nav.PanX(kKeyPan);
                    break;
                case Qt::Key_Up:
                    nav.PanY(kKeyPan);
                    break;
                case Qt::Key_Down:
                    nav.PanY(-kKeyPan);
                    break;
                case Qt::Key_Home:
                    nav.Fit();
                    break;
                case Qt::Key_Backspace:
                    nav.Back();
                    break;
                case Qt::Key_P:
                    Peak();
                    return true;
                default:
                    return false;
            }
            Changed();
            return true;
        }
        default:
            return false;
    }
}
