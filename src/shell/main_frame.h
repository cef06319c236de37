#pragma once
// The main window: the documents' area, the toolbar, the acquisition bar docked under it and
// the status bar with the message pane and the lock indicators. It also watches the run the
// program started, shows its progress in the message pane and, when a run fails, says so once.
//
// User-interface thread only.
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <vector>

#include "display/marker_rows.h"

#include "engine/run_control.h"

class CAcquisitionBar;
class CQELDoc;
class LockIndicators;
class QAction;
class QLabel;
class CMarkerTable;
class QDockWidget;
class QMdiArea;
class QProgressBar;
class QStatusBar;
class QToolBar;
class RunMonitor;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds the bars and sets the acquisition bar's defaults (1024, 20000, "1", "X").
    // 0 on success, -1 when a bar could not be made.
    int OnCreate();
    // Fills the toolbar with `buttons` in order; a null entry stands for a separator.
    bool LoadToolBar(const QList<QAction*>& buttons);

    // How long Start's note about a converted rate stays in the status bar.
    static constexpr int kNoteMilliseconds = 10000;
    // The acquisition bar, read and normalised at the moment of a Start; GetRate says in the
    // status bar when the field's text was not the rate the run uses.
    int GetSamplesPerBlock();
    int GetRate();
    int GetChannelCode();

    // N, rate and inputs from the acquisition bar, normalised as above: what a Start runs.
    RunRequest TakeRunRequest();
    // Serves `doc`: its Start takes the run request from this frame's bar, its dialogs belong
    // to this window, its messages go to the status bar and the runs it launches are followed.
    // Closing the frame asks about each served document's unsaved measurement, in this order.
    void AttachDocument(CQELDoc* doc);

    // The message pane of the status bar.
    void SetMessageText(const QString& text);
    QString GetMessageText() const;
    // What exactly made the last run or output command fail ("no echo for byte 0x63 (2 of 9)
    // of the 'c' command within 3 s"), in a pane of its own beside the message pane, which
    // keeps the short message. Hidden while empty; cleared when a run starts.
    void SetFailureDetail(const QString& detail);
    QString GetFailureDetail() const;

    // A run of `blocks` blocks was launched: follow it in the message pane.
    void RunStarted(int blocks);
    RunMonitor* GetRunMonitor() const { return m_runMonitor; }

    QMdiArea* GetMdiArea() const { return m_mdiArea; }
    QToolBar* GetToolBar() const { return m_toolBar; }
    QStatusBar* GetStatusBar() const { return m_statusBar; }
    // The marker table in its dock under the charts: shown while it has rows (the active
    // window's cursors are on), hidden when they go.
    void SetMarkerRows(const std::vector<MarkerRow>& rows);
    CMarkerTable* GetMarkerTable() const { return m_markerTable; }
    QDockWidget* GetMarkerDock() const { return m_markerDock; }
    // The run's progress in the status bar, 0 .. 1000; shown only while a run goes.
    QProgressBar* GetProgressBar() const { return m_progressBar; }
    CAcquisitionBar* GetAcquisitionBar() const { return m_acquisitionBar; }
    LockIndicators* GetLockIndicators() const { return m_lockIndicators; }

    // Waits for a run in progress to end after asking it to stop. Called before the program
    // tears down what the worker writes. Returns at once when no run is active.
    static void StopAndJoinRun();

signals:
    // Files dropped on the window, to be opened as documents.
    void filesDropped(const QStringList& paths);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void onRunFinished(const QString& text, bool failed);

    QStatusBar* m_statusBar = nullptr;
    QToolBar* m_toolBar = nullptr;
    CAcquisitionBar* m_acquisitionBar = nullptr;
    QMdiArea* m_mdiArea = nullptr;
    QLabel* m_messagePane = nullptr;
    QLabel* m_detailPane = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QDockWidget* m_markerDock = nullptr;
    CMarkerTable* m_markerTable = nullptr;
    LockIndicators* m_lockIndicators = nullptr;
    RunMonitor* m_runMonitor = nullptr;
    QList<QPointer<CQELDoc>> m_documents;
};
