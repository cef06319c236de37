/*
 * Turns the shared measurement record into progress and finished signals by polling it from a
 * timer that runs from RunStarted until the run is seen to be over.
 */
#include "shell/run_monitor.h"

#include "engine/measurement_record.h"
#include "shell/run_status.h"

RunMonitor::RunMonitor(QObject* parent) : QObject(parent) {
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &RunMonitor::Poll);
}

void RunMonitor::RunStarted(int blocks) {
    m_blocks = blocks;
    m_lastText.clear();
    m_timer.start();
    // Polls at once, so `running` must be set before RunStarted is called, or the run is reported
    // as ended.
    Poll();
}

void RunMonitor::Poll() {
    if (!m_timer.isActive()) return;
    if (theRecord.running.load() == 0) {
        // Stopped before the signal, so a slot may start the next run.
        m_timer.stop();
        const int status = theRecord.status.load();
        const run_status::Outcome outcome = run_status::DescribeEnd(status);
        emit finished(outcome.text, outcome.failed, status);
        return;
    }
    const int acquired = theRecord.samplesAcquired.load();
    int done = 0;
    {
        CSingleLock lock(&spectrumLock, true);
        done = theRecord.averagesDone;
    }
    const QString text = run_status::ProgressText(done, m_blocks, acquired, theRecord.samplesPerBlock);
    if (text != m_lastText) {
        m_lastText = text;
        emit progress(text);
    }
}
