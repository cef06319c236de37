#pragma once
// The view of a frequency-response window: the gain and phase charts (bode_chart.h) of the
// points it is given, redrawn as each point arrives, with a cursor the mouse or the arrow keys
// move from point to point; its readout (f, dB, °, group delay) goes out as readoutChanged.
//
// Threads: the user-interface thread only; SetData hands it a copy.
#include <QWidget>

#include "display/gui/bode_chart.h"

class QPrinter;

class CResponseView : public QWidget {
    Q_OBJECT
public:
    explicit CResponseView(QWidget* parent = nullptr);

    // Replaces what is drawn; the cursor stays on its point while it exists.
    void SetData(BodeData data);
    const BodeData& Data() const { return m_data; }
    const BodeLayout& Layout() const { return m_layout; }

    // The cursor on point `index` (-1: none); emits readoutChanged.
    void SetCursorPoint(int index);
    // "f 999.989 Hz, -3.010 dB, -45.01°, group delay 78.2 µs", or "" without a cursor.
    QString ReadoutText() const;

    // The charts on one page of `printer` (landscape A4 as Print gives it); false when the
    // printer cannot start.
    bool PrintPage(QPrinter& printer) const;
    // The charts at `size` as an image (for Copy and the tests).
    QImage Render(const QSize& size) const;

signals:
    void readoutChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void cursorAt(int x);

    BodeData m_data;
    BodeLayout m_layout;
};
