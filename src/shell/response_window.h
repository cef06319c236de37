#pragma once
// A frequency-response document and its window: a sweep as a value (measured here or read
// from a file), the view of its two charts, and the commands that act on it: Stop, Save,
// Save As, Export, Copy, Print and a reference sweep drawn underneath.
//
// Threads: the window belongs to the user-interface thread. A sweep runs on a thread of its
// own (SweepRunner::Run); each of its acquisition runs is prepared and launched on the
// user-interface thread at the sweep thread's request (CUiThreadLaunch), so the event loop
// must run during a sweep. The window polls the runner's points every 100 ms and joins the
// sweep thread when the sweep has ended, before it goes away, and before another sweep starts.
#include <QMdiSubWindow>
#include <QTimer>
#include <memory>
#include <thread>

#include "response/sweep_record.h"
#include "response/sweep_runner.h"

class CResponseView;
class CUiThreadLaunch;
class QToolBar;

class CResponseWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit CResponseWindow(QWidget* parent = nullptr);
    ~CResponseWindow() override;

    // Starts a sweep on `port`; false (with the reason in `error`) when the calibration file
    // cannot be used or a sweep is already running.
    bool StartSweep(const response::SweepPlan& plan, const QString& port, const QString& calibrationPath,
                    QString& error);
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }
    // Waits for a running sweep to end, for closing: after Stop, since without the event loop
    // the sweep cannot launch its next run.
    void Join();

    // A sweep read from a file. false with the reason.
    bool Open(const QString& path, QString& error);
    bool SaveTo(const QString& path, QString& error);
    const QString& PathName() const { return m_path; }
    const response::SweepRecord& Record() const { return m_record; }
    CResponseView* View() const { return m_view; }

    // The commands of the window's toolbar (also callable from tests).
    void OnFileSave();
    void OnFileSaveAs();
    void OnExport();
    void OnCopy();
    void OnPrint();
    void OnReference();
    // The rows of Export (TSV, the locale's separator).
    QString Rows() const;

signals:
    // "Point 7 of 31, 12 s left", then "Sweep complete", "Stopped", or the failure.
    void statusText(const QString& text);
    void failureDetail(const QString& text);
    void sweepEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void poll();
    void showRecord();
    void updateTitle();

    CResponseView* m_view;
    QToolBar* m_tools;
    QAction* m_stop;
    QTimer m_timer;
    CUiThreadLaunch* m_launch;  // a child: lives until after the destructor has joined the sweep
    response::SweepRecord m_record;
    response::SweepRecord m_reference;
    QString m_path;
    std::unique_ptr<response::SweepRunner> m_runner;
    std::thread m_thread;
    response::SweepOutcome m_outcome;  // written by the sweep thread before it ends
    std::atomic<bool> m_finished{false};
    std::size_t m_shown = 0;
    static int s_untitled;
    int m_number = 0;
};
