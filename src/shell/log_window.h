#pragma once
// The window of a log document: its trend (CTrendView) under a row of buttons: "Stop logging"
// while it logs, "Export..." (CSV with a header, or TSV) and "Copy" (TSV to the clipboard).
#include <QMdiSubWindow>

class CLogDocument;
class CTrendView;
class QPushButton;
class QLabel;

class CLogWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    // The window owns the document.
    explicit CLogWindow(CLogDocument* document, QWidget* parent = nullptr);

    CLogDocument* Document() const { return m_document; }
    CTrendView* View() const { return m_view; }

    void OnExport();
    void OnCopy();

signals:
    void messageText(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateTitle();

    CLogDocument* m_document;
    CTrendView* m_view;
    QPushButton* m_stop;
    QLabel* m_status;
};
