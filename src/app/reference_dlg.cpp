/*
 * Lists the document names with the file entry appended last, so a row number alone tells a
 * document from a file. Row 0 starts selected: OK pressed at once takes the first document, or the
 * file entry when there are no documents.
 */
#include "app/reference_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

CReferenceDlg::CReferenceDlg(const QStringList& documents, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Reference"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Draw in grey beneath this window's measurement:"), this));
    m_list = new QListWidget(this);
    m_list->addItems(documents);
    m_list->addItem(FileEntry());
    m_list->setCurrentRow(0);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString CReferenceDlg::FileEntry() { return QStringLiteral("A measurement file..."); }

// Cancel does not reset the row, so test the dialog's result first.
int CReferenceDlg::Chosen() const { return m_list->currentRow(); }

void CReferenceDlg::Choose(int row) { m_list->setCurrentRow(row); }
