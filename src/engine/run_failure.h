#pragma once
// Why the last run failed, in words for the user and a bug report: which command, which byte,
// which system error ("no echo for byte 0x63 (2 of 9) of the 'c' command within 3 s", "the
// device went away (EIO) during the memory read at request 9 of 256"). The status word says
// that a run failed; this says how.
//
// Thread contract: the worker sets it before it clears theRecord.running; Start clears it
// (PrepareRun) while no run is active; readers read it once they have seen running at 0.
// Guarded by its own mutex, so a reader that looks early sees an old or a new text, never a torn one.
#include <string>

void SetRunFailure(const std::string& detail);
void ClearRunFailure();
// Empty when the last run did not fail, or failed without a detail to tell.
std::string RunFailure();
