#pragma once
// A document window inside the main frame: one view of one document. A document can have
// several (Window › New Window); each shows the shared measurement in its own mode.
#include <QMdiSubWindow>

class CQELDoc;
class CQELView;

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    // Makes the view of `doc` and puts it inside. The frame deletes itself when closed.
    explicit CChildFrame(CQELDoc* doc, QWidget* parent = nullptr);

    CQELDoc* GetActiveDocument() const { return m_doc; }
    CQELView* GetActiveView() const { return m_view; }

    // "QEL1" for the only window of a document, "QEL1:2" for the second of several.
    void OnUpdateFrameTitle(int window, int windows);

signals:
    void frameClosed(CChildFrame* frame);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CQELDoc* m_doc;
    CQELView* m_view;
};
