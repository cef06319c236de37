/*
 * Ties one view of a document to an MDI window that deletes itself on closing, and lets an
 * optional guard veto the close before Qt's own handling runs.
 */
#include "app/child_frame.h"

#include <QCloseEvent>
#include <QIcon>

#include "app/resources.h"
#include "display/gui/qel_view.h"
#include "shell/qel_doc.h"

CChildFrame::CChildFrame(CQELDoc* doc, QWidget* parent) : QMdiSubWindow(parent), m_doc(doc) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QIcon(QString::fromLatin1(res::kDocIcon)));
    m_view = new CQELView(doc, this);
    setWidget(m_view);
    // A document that takes another measurement (opened, kept, put back) is drawn again.
    if (doc) connect(doc, &CQELDoc::shownChanged, m_view, qOverload<>(&QWidget::update));
    setMinimumSize(160, 120);
}

void CChildFrame::OnUpdateFrameTitle(int window, int windows) {
    const QString title = m_doc ? m_doc->GetMarkedTitle() : QString();
    setWindowTitle(windows > 1 ? QStringLiteral("%1:%2").arg(title).arg(window) : title);
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    if (m_closeGuard && !m_closeGuard(this)) {
        event->ignore();
        return;
    }
    // The base class may still refuse, so the signal waits for its verdict. Qt deletes the frame
    // after this handler returns: receivers get a live pointer but must not keep it.
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted()) emit frameClosed(this);
}
