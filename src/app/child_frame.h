#pragma once
// A document window inside the main frame: one view of one document. A document can have
// several (Window › New Window); each shows the document's measurement in its own mode.
#include <QMdiSubWindow>
#include <functional>

class CQELDoc;
class CQELView;

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    // Makes the view of `doc` and puts it inside. The frame deletes itself when closed.
    explicit CChildFrame(CQELDoc* doc, QWidget* parent = nullptr);

    CQELDoc* GetActiveDocument() const { return m_doc; }
    CQELView* GetActiveView() const { return m_view; }

    // "QEL1" for the only window of a document, "QEL1:2" for the second of several; a "*"
    // after the document's name while it is modified ("QEL1*", "QEL1*:2").
    void OnUpdateFrameTitle(int window, int windows);
    // Asked before the window closes; false keeps it open (the document's unsaved measurement
    // was not let go).
    void SetCloseGuard(std::function<bool(CChildFrame*)> guard) { m_closeGuard = std::move(guard); }

signals:
    void frameClosed(CChildFrame* frame);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CQELDoc* m_doc;
    CQELView* m_view;
    std::function<bool(CChildFrame*)> m_closeGuard;
};
