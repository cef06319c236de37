/*
 * Hands the file named by QEL_TRACE to wire_trace::Start and turns its reason for failing into a
 * QString.
 */
#include "app/trace_from_environment.h"

#include <QByteArray>
#include <QtGlobal>
#include <string>

#include "device/wire_trace.h"

bool StartTraceFromEnvironment(QString& error) {
    const QByteArray path = qgetenv("QEL_TRACE");
    if (path.isEmpty()) return true;
    std::string why;
    if (wire_trace::Start(path.toStdString(), why)) return true;
    error = QString::fromStdString(why);
    return false;
}
