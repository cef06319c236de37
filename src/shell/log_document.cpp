/*
 * Holds the rows of one log, filled either in one go from a file or row by row from a running
 * session. Adopt first sets up empty columns for a layout; OpenLog then moves the file's columns
 * in, while StartLogging installs a callback that appends to them. The timer drives Poll, which
 * announces new rows and, once the session is done, drops it and reports how it ended. Times,
 * block numbers and gaps are parallel columns, one entry per row.
 */
#include "shell/log_document.h"

#include "datalog/log_rows.h"
#include "datalog/log_session.h"
#include "display/export_rows.h"

namespace {
// How often the session is polled: a block finished is written within this.
constexpr int kPollMs = 20;
}  // namespace

CLogDocument::CLogDocument(QObject* parent) : QObject(parent), m_trend(std::make_shared<TrendData>()) {
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &CLogDocument::Poll);
}

// The session goes while the trend and the columns its row callback writes to still exist.
CLogDocument::~CLogDocument() {
    m_timer.stop();
    m_session.reset();  // stops a block still sampling and closes the file
}

void CLogDocument::Adopt(const LogLayout& layout) {
    m_layout = layout;
    // A fresh object instead of clearing the old one: whoever still holds the pointer from an
    // earlier Trend() keeps the old rows intact.
    auto trend = std::make_shared<TrendData>();
    trend->start = static_cast<double>(layout.startedNs) * 1e-9;
    for (const auto& m : layout.measures) trend->quantities.push_back({m.name, m.units, {}});
    m_trend = trend;
    m_block.clear();
    m_gap.clear();
}

bool CLogDocument::OpenLog(const QString& path, QString& reason) {
    LogContents log;
    std::string why;
    switch (OpenLogFile(path.toStdString(), log, why)) {
        case LogOpenOutcome::NotALog:
            reason = path + " is not a log file";
            return false;
        case LogOpenOutcome::Failed:
            reason = QString::fromStdString(why);
            return false;
        case LogOpenOutcome::Loaded:
            break;
    }
    // The document is first touched here, after both failure returns, so a file that can't be read
    // leaves the rows and path as they were.
    Adopt(log.layout);
    m_trend->time = std::move(log.time);
    for (std::size_t q = 0; q < m_trend->quantities.size(); ++q) {
        if (!log.channel1.empty()) m_trend->quantities[q].channel[0] = std::move(log.channel1[q]);
        if (!log.channel2.empty()) m_trend->quantities[q].channel[1] = std::move(log.channel2[q]);
    }
    m_block = std::move(log.block);
    m_gap = std::move(log.gap);
    m_path = path;
    emit rowsChanged();
    return true;
}

bool CLogDocument::StartLogging(const RunRequest& request, const LogPlan& plan, const QString& path, QString& reason) {
    if (m_session) {
        reason = "This document is logging already";
        return false;
    }
    auto session = std::make_unique<LogSession>(request, plan);
    std::string why;
    if (!session->Begin(path.toStdString(), why)) {
        reason = QString::fromStdString(why);
        return false;
    }
    Adopt(session->Layout());
    session->onRow = [this](const LogRowView& row) {
        m_trend->time.push_back(row.time);
        m_block.push_back(row.block);
        m_gap.push_back(row.gap);
        // A channel with no values in the row gets nothing appended, so its columns stay empty and
        // RowsText passes null for it.
        for (std::size_t q = 0; q < m_trend->quantities.size(); ++q) {
            if (!row.channel1->empty()) m_trend->quantities[q].channel[0].push_back((*row.channel1)[q]);
            if (!row.channel2->empty()) m_trend->quantities[q].channel[1].push_back((*row.channel2)[q]);
        }
    };
    m_session = std::move(session);
    m_path = path;
    m_timer.start();
    return true;
}

// Only a request: the session lives on, and Logging() stays true, until Poll sees it done.
void CLogDocument::StopLogging() {
    if (m_session) m_session->Stop();
}

void CLogDocument::Poll() {
    if (!m_session) return;
    const long long before = Rows();
    const LogState state = m_session->Poll();
    // Announced before the end is handled, so listeners have the last rows when loggingEnded
    // arrives.
    if (Rows() != before) emit rowsChanged();
    if (state != LogState::kDone) return;
    m_timer.stop();
    QString message;
    switch (m_session->End()) {
        case LogEnd::kFinished: message = "Logging finished"; break;
        case LogEnd::kStopped: message = "Logging stopped"; break;
        case LogEnd::kPortFailed: message = "Can't open communication port"; break;
        default: message = "Logging failed: " + QString::fromStdString(m_session->Failure()); break;
    }
    message += QString(", %1 blocks").arg(Rows());
    // Dropped after End() and Failure() have been read but before the signal, so a slot already
    // finds Logging() false.
    m_session.reset();
    emit loggingEnded(message);
}

std::string CLogDocument::RowsText(bool csv) const {
    std::string text = LogHeader(m_layout, csv);
    const std::size_t measures = m_trend->quantities.size();
    std::vector<double> one(measures), two(measures);
    const char separator = LocaleDecimalSeparator();
    for (std::size_t r = 0; r < m_trend->time.size() && r < m_block.size(); ++r) {
        // Reset for each row because the two buffers are reused and would otherwise pass on the
        // values of the row before.
        bool has1 = false, has2 = false;
        for (std::size_t q = 0; q < measures; ++q) {
            const auto& quantity = m_trend->quantities[q];
            if (quantity.channel[0].size() > r) one[q] = quantity.channel[0][r], has1 = true;
            if (quantity.channel[1].size() > r) two[q] = quantity.channel[1][r], has2 = true;
        }
        AppendLogRow(m_trend->time[r], m_block[r], m_gap[r], has1 ? one.data() : nullptr, has2 ? two.data() : nullptr,
                     measures, csv, separator, text);
    }
    return text;
}
