#pragma once
// The trend of a log: one chart per quantity, stacked, both channels against local date and
// time, each pixel column reduced to its min/max stroke (display/trend_columns.h) so that a
// million rows paint quickly. Zoom (wheel, around the pointer), pan (drag), autoscale again
// (double click), a cursor (click) with its readout: the time as local date and time and each
// channel's value in its units.
//
// Threads: the user-interface thread only. The data belong to the document, which calls
// DataChanged after appending rows (the view then follows the newest rows unless zoomed).
#include <QWidget>
#include <memory>
#include <vector>

#include "display/trend_columns.h"

class CTrendView : public QWidget {
public:
    explicit CTrendView(QWidget* parent = nullptr);

    void SetData(std::shared_ptr<const TrendData> data);
    // The same, keeping the zoom and the cursor (a log's new rows).
    void SetDataKeepingZoom(std::shared_ptr<const TrendData> data);
    void DataChanged();

    // Draws the whole trend into `area` of any painter (the widget, an image, a printer).
    void Paint(QPainter& painter, const QRect& area) const;

    // The shown time range (s since 1970); the whole log unless zoomed.
    double ShownFrom() const;
    double ShownTo() const;
    bool Zoomed() const { return m_zoomed; }
    void ZoomTo(double from, double to);
    void Unzoom();
    // The cursor's time (NaN: none) and its readout line for quantity q.
    void SetCursor(double time);
    double Cursor() const { return m_cursor; }
    QString Readout(int quantity) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QRect PlotArea(const QRect& area, int quantity, int count) const;
    double TimeAt(int x) const;

    std::shared_ptr<const TrendData> m_data;
    bool m_zoomed = false;
    double m_from = 0.0;
    double m_to = 0.0;
    double m_cursor;
    QPoint m_pressAt;
    bool m_dragging = false;
    double m_dragFrom = 0.0;
    double m_dragTo = 0.0;
    // Reused by every paint so that a paint allocates nothing once the widths are known.
    mutable std::vector<TrendColumn> m_columns[2];
};

// The local date and time of `secondsSince1970`, to the millisecond: "2026-12-16 20:41:07.250".
QString LocalDateTime(double secondsSince1970);
