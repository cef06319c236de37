#include "shell/run_monitor.h"

#include "engine/measurement_record.h"
#include "engine/run_progress.h"
#include "shell/run_status.h"

RunMonitor::RunMonitor(QObject* parent) : QObject(parent) {
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &RunMonitor::Poll);
}

void RunMonitor::RunStarted(int blocks) {
    m_blocks = blocks;
    m_lastText.clear();
    m_blocksDone = -1;
    m_timer.start();
    Poll();
}

void RunMonitor::Poll() {
    if (!m_timer.isActive()) return;
    if (theRecord.running.load() == 0) {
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
    if (done != m_blocksDone) {
        m_blocksDone = done;
        m_blockClock.start();
    }
    run_progress::Input in;
    in.blocksDone = done;
    in.blocks = m_blocks;
    in.samplesPerBlock = theRecord.samplesPerBlock;
    in.rate = theRecord.rate;
    in.twoChannels = theRecord.channel1 > 0 && theRecord.channel2 > 0;
    in.samplesRead = acquired < theRecord.samplesPerBlock ? acquired : 0;
    in.secondsInBlock = m_blockClock.elapsed() / 1000.0;
    const run_progress::Progress estimate = run_progress::Estimate(in);
    emit fraction(estimate.runFraction);
    const QString text = QString::fromStdString(run_progress::Text(estimate));
    if (text != m_lastText) {
        m_lastText = text;
        emit progress(text);
    }
}
