#pragma once
// The marker table: the cursors of the active window, one row per cursor per chart, with the
// columns chart, marker, x, y, Δx, 1/Δx and Δy (marker_rows.h). It sits in a dock under the
// charts; Ctrl+C in it copies its rows as TAB-separated text.
//
// Threads: user-interface thread only.
#include <QTableWidget>
#include <vector>

#include "display/marker_rows.h"

class CMarkerTable : public QTableWidget {
    Q_OBJECT
public:
    explicit CMarkerTable(QWidget* parent = nullptr);

    void SetRows(const std::vector<MarkerRow>& rows);
    const std::vector<MarkerRow>& Rows() const { return m_rows; }

protected:
    // Ctrl+C copies the table's rows here rather than the window's measurement rows.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<MarkerRow> m_rows;
};
