/*
 * Shows marker rows in a read-only grid and puts them on the clipboard as text when the Copy key
 * is pressed. SetRows keeps its own copy of the list beside the cells, and copying formats that
 * list, so neither the selection nor a hidden column affects the text. The key takes two steps:
 * event claims it from the shortcuts, then keyPressEvent does the copying.
 */
#include "display/gui/marker_table.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

CMarkerTable::CMarkerTable(QWidget* parent) : QTableWidget(0, 8, parent) {
    setObjectName(QStringLiteral("markerTable"));
    setHorizontalHeaderLabels({QStringLiteral("Chart"), QStringLiteral("Marker"), QStringLiteral("x"),
                               QStringLiteral("y"), QStringLiteral("\u0394x"), QStringLiteral("1/\u0394x"),
                               QStringLiteral("\u0394y"), QStringLiteral("Reference")});
    // The reference's column only while the view shows one.
    setColumnHidden(7, true);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontalHeader()->setStretchLastSection(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setFocusPolicy(Qt::StrongFocus);
}

void CMarkerTable::SetRows(const std::vector<MarkerRow>& rows) {
    m_rows = rows;
    setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rowCount(); ++r) {
        const MarkerRow& row = rows[static_cast<std::size_t>(r)];
        // Same order as the header labels from column 1 on: cells[c] goes to column c + 1, so the
        // reference, cells[6], lands in column 7.
        const std::string* cells[] = {&row.marker, &row.x, &row.y, &row.dx, &row.inverseDx, &row.dy, &row.reference};
        // The table owns its items and deletes the one replaced, so repeated refreshes do not
        // leak.
        setItem(r, 0, new QTableWidgetItem(QString::number(row.chart)));
        for (int c = 0; c < 7; ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(*cells[c]));
            if (c >= 1) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            setItem(r, c + 1, item);
        }
    }
    // An empty list hides the column too, since none_of is true for it.
    setColumnHidden(7, std::none_of(rows.begin(), rows.end(), [](const MarkerRow& row) { return !row.reference.empty(); }));
}

bool CMarkerTable::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event) == QKeySequence::Copy) {
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // triggering a matching shortcut.
        event->accept();
        return true;
    }
    return QTableWidget::event(event);
}

void CMarkerTable::keyPressEvent(QKeyEvent* event) {
    // All rows, as the Data menu's Copy gives the measurement's: a table to paste elsewhere.
    if (event == QKeySequence::Copy) {
        QApplication::clipboard()->setText(QString::fromStdString(MarkerRowsText(m_rows)));
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}
