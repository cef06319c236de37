#pragma once
// QEL_TRACE=FILE switches on the wire trace for the window (qel-cli has --trace FILE): every
// byte on the wire, each way, with a time stamp, for a field report (device/wire_trace.h).
#include <QString>

// Starts the trace when QEL_TRACE names a file. false, with the reason in `error`, when it
// names one that cannot be written; true when it is unset or empty (nothing to do) or started.
bool StartTraceFromEnvironment(QString& error);
