#pragma once
// Watches the run that the program started and reports its progress and its end, on the
// user-interface thread. It only polls the record's unlocked words (running, samplesAcquired,
// status) and takes spectrumLock for a moment to read averagesDone, so it never holds up the
// worker for longer than a read.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class RunMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 100;

    explicit RunMonitor(QObject* parent = nullptr);

    // A run of `blocks` blocks was launched just now.
    void RunStarted(int blocks);
    bool Watching() const { return m_timer.isActive(); }
    // Checks the record at once (tests; the timer does the same every kPollMs).
    void Poll();

signals:
    // "Block 3 of 10 · sampling 45 % · 1 min 20 s left" (engine/run_progress.h).
    void progress(const QString& text);
    // How much of the run is done, 0 .. 1 (of the block under way in a continuous run).
    void fraction(double done);
    // Emitted once per run, when the worker has cleared `running`.
    void finished(const QString& text, bool failed, int status);

private:
    QTimer m_timer;
    int m_blocks = 1;
    QString m_lastText;
    // The block under way began when the count of finished blocks last changed; the box says
    // nothing while it samples, so the clock is what measures the sampling.
    int m_blocksDone = -1;
    QElapsedTimer m_blockClock;
};
