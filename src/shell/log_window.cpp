/*
 * Shows a log document as a trend with buttons to stop, export and copy it. The document drives
 * the window: its rowsChanged signal refreshes the view and title, and loggingEnded hides the stop
 * button and passes the message on. The window takes the document as its child, so closing the
 * window deletes both.
 */
#include "shell/log_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "display/gui/trend_view.h"
#include "platform/ui_hooks.h"
#include "platform/user_file.h"
#include "shell/log_document.h"

CLogWindow::CLogWindow(CLogDocument* document, QWidget* parent) : QMdiSubWindow(parent), m_document(document) {
    setAttribute(Qt::WA_DeleteOnClose);
    document->setParent(this);
    auto* body = new QWidget(this);
    m_view = new CTrendView(body);
    m_view->SetData(document->Trend());
    m_stop = new QPushButton(QStringLiteral("Stop logging"), body);
    auto* exportButton = new QPushButton(QStringLiteral("Export..."), body);
    auto* copyButton = new QPushButton(QStringLiteral("Copy"), body);
    m_status = new QLabel(body);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_stop);
    buttons->addWidget(exportButton);
    buttons->addWidget(copyButton);
    buttons->addWidget(m_status, 1);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(buttons);
    layout->addWidget(m_view, 1);
    setWidget(body);
    // Nothing shows the button later, so logging has to be started before the window is built for
    // it to appear.
    m_stop->setVisible(document->Logging());

    connect(m_stop, &QPushButton::clicked, document, &CLogDocument::StopLogging);
    connect(exportButton, &QPushButton::clicked, this, &CLogWindow::OnExport);
    connect(copyButton, &QPushButton::clicked, this, &CLogWindow::OnCopy);
    connect(document, &CLogDocument::rowsChanged, this, [this] {
        // A new row set (an opened file) or a new row: the view follows.
        m_view->SetDataKeepingZoom(m_document->Trend());
        UpdateTitle();
    });
    connect(document, &CLogDocument::loggingEnded, this, [this](const QString& message) {
        m_stop->setVisible(false);
        m_status->setText(message);
        // The document has dropped its session by now, so the title loses its ", logging".
        UpdateTitle();
        emit messageText(message);
    });
    UpdateTitle();
}

void CLogWindow::UpdateTitle() {
    // The count is filled into the literal alone, before it is joined to the file name, so a "%1"
    // in the name stays as it is.
    QString title = QFileInfo(m_document->PathName()).fileName() + QStringLiteral(" (log, %1 blocks)").arg(m_document->Rows());
    if (m_document->Logging()) title += QStringLiteral(", logging");
    setWindowTitle(title);
}

void CLogWindow::OnExport() {
    const QString path = GetSaveFilePath(this, QStringLiteral("CSV (comma-separated, with header) (*.csv);;Text rows (*.txt)"),
                                         QStringLiteral("csv"));
    if (path.isEmpty()) return;
    // Only the ending of the path decides: "a.TXT" gives tab-separated rows, while any other
    // ending, or none, gives CSV.
    const bool csv = !path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
    const std::string text = m_document->RowsText(csv);
    const UserFileResult result = WriteUserFile(path.toStdString(), [&](int fd) { return WriteAllBytes(fd, text.data(), text.size()); });
    if (!result.ok) AfxMessageBox(QString::fromStdString(result.message));
}

void CLogWindow::OnCopy() { QApplication::clipboard()->setText(QString::fromStdString(m_document->RowsText(false))); }

// StopLogging doesn't wait for the session to finish. If it is still there when the deleted window
// takes the document with it, the document's destructor ends it.
void CLogWindow::closeEvent(QCloseEvent* event) {
    // Closing the window ends its log: the block in progress is dropped, the file closed.
    m_document->StopLogging();
    event->accept();
}
