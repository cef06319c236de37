#pragma once
// A log document: the rows of a log file, shown as a trend, and while the program logs, the
// running log itself (a LogSession polled by a timer on the user-interface thread; each row
// is on disk before it reaches the trend).
//
// Threads: the user-interface thread only. The session runs its blocks through the engine's
// one acquisition thread, so no other run may start while it logs (Start refuses while
// `running` is set, as it does for any run).
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

#include "datalog/log_plan.h"
#include "display/trend_columns.h"
#include "engine/run_control.h"
#include "storage/log_file.h"

class LogSession;

class CLogDocument : public QObject {
    Q_OBJECT
public:
    explicit CLogDocument(QObject* parent = nullptr);
    ~CLogDocument() override;

    // Reads a log file (repairing one whose writer stopped without closing it). false with
    // the reason; the document is then unchanged.
    bool OpenLog(const QString& path, QString& reason);
    // Starts logging into `path`. false with the reason (nothing started).
    bool StartLogging(const RunRequest& request, const LogPlan& plan, const QString& path, QString& reason);
    void StopLogging();
    bool Logging() const { return m_session != nullptr; }

    std::shared_ptr<const TrendData> Trend() const { return m_trend; }
    const QString& PathName() const { return m_path; }
    long long Rows() const { return static_cast<long long>(m_trend->time.size()); }
    // Export and Copy: the rows with a header, CSV (commas, a point) or TSV (tabs, the
    // locale's separator), CR LF.
    std::string RowsText(bool csv) const;

signals:
    void rowsChanged();
    // The log ended (finished, stopped or failed); `message` says how.
    void loggingEnded(const QString& message);

private:
    void Poll();
    void Adopt(const LogLayout& layout);

    LogLayout m_layout;
    std::shared_ptr<TrendData> m_trend;
    std::vector<long long> m_block;
    std::vector<double> m_gap;
    std::unique_ptr<LogSession> m_session;
    QTimer m_timer;
    QString m_path;
};
