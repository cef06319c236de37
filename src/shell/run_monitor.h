#pragma once
// Watches the run that the program started and reports its progress and its end, on the
// user-interface thread. It only polls the record's unlocked words (running, samplesAcquired,
// status) and takes spectrumLock for a moment to read averagesDone, so it never holds up the
// worker for longer than a read.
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
    void progress(const QString& text);
    // Emitted once per run, when the worker has cleared `running`.
    void finished(const QString& text, bool failed, int status);

private:
    QTimer m_timer;
    int m_blocks = 1;
    QString m_lastText;
};
