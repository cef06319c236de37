#pragma once
// The mouse and keys of a measurement view, turned into zoom, pan, cursor and readout changes.
// Installed as an event filter on the view's widget; it changes the view's navigator and asks
// what is shown (shown_charts.h) for readouts, so it knows nothing else of the view.
//
//   wheel: zoom x about the pointer (Ctrl: y)        left drag: rubber band zoom
//   middle or right drag: pan                        double click, Home: automatic range
//   + / -: zoom x in / out, arrows: pan              Backspace: the range before
//   left drag on a cursor line: move that cursor     P (spectrum): cursor A to the next peak
//
// Threads: user-interface thread only.
#include <QObject>
#include <QPoint>

class ChartNavigator;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QWidget;
class ShownCharts;

class ChartInput : public QObject {
    Q_OBJECT
public:
    // One wheel notch (120 eighths of a degree) scales the span by this.
    static constexpr double kWheelFactor = 0.8;
    // + and - halve and double the x span; the arrows move by a tenth of it.
    static constexpr double kKeyFactor = 0.5;
    static constexpr double kKeyPan = 0.1;

    // Watches `widget`; `navigator` and `shown` outlive this (the view owns all three).
    ChartInput(QWidget* widget, ChartNavigator& navigator, ShownCharts& shown);

    // The readout for the status bar after a paint: the cursors' when they are on (the data may
    // have changed), else unchanged.
    void Painted();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { None, Band, Pan, Cursor };

    // One handler per kind of event; true when the event was used.
    bool OnWheel(QWheelEvent* wheel);
    bool OnPress(QMouseEvent* mouse);
    bool OnMove(QMouseEvent* mouse);
    bool OnRelease(QMouseEvent* mouse);
    bool OnDoubleClick(QMouseEvent* mouse);
    bool OnKey(QKeyEvent* key);

    void PointerReadout(QPoint at);
    void Peak();

    QWidget* m_widget;
    ChartNavigator& m_nav;
    ShownCharts& m_shown;
    Drag m_drag = Drag::None;
    int m_chart = -1;
    int m_cursor = -1;
    QPoint m_start;
    QPoint m_last;
    bool m_moved = false;
};
