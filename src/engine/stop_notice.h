#pragma once
// The stop notice: a descriptor that becomes readable when a stop is requested, so that the
// worker can sleep on the port and on a stop at once instead of waking every few
// milliseconds to look at stopRequested.
//
// RequestStop raises it after storing stopRequested; PrepareRun lowers it before a run. Raise
// is one write(2) and may be called from a signal handler. stopRequested stays the truth: a
// notice without the flag (left from an earlier run) is lowered and otherwise ignored.

// The descriptor to poll for reading; -1 when the system refused one (then a poll simply
// ignores it and the wait runs to its time-out, as it would on a box that never answers).
int StopNoticeFd();
void RaiseStopNotice();
void LowerStopNotice();
