#pragma once
// "Reference": which measurement a window compares its own with. The list names the other
// open documents that hold a measurement, then "A measurement file..."; OK takes the selected
// entry (double-click too).
#include <QDialog>
#include <QStringList>

class QListWidget;

class CReferenceDlg : public QDialog {
    Q_OBJECT
public:
    // `documents`: the names of the documents that may be chosen, in this order.
    explicit CReferenceDlg(const QStringList& documents, QWidget* parent = nullptr);

    // The last entry, which asks for a file.
    static QString FileEntry();

    // The chosen row: 0 .. documents - 1 for a document, documents for a file; -1 for none.
    int Chosen() const;
    // Selects row `row` (as a click would).
    void Choose(int row);
    QListWidget* List() const { return m_list; }

private:
    QListWidget* m_list;
};
