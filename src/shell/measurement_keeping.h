#pragma once
// Whether the measurement in the record would be lost when the program closes: a run that
// completed since the last save or open, and has not been saved. Closing then asks once.
//
// User-interface thread only.
#include <QString>

namespace measurement_keeping {

// A run was launched: what it completes is new and not kept anywhere yet.
void RunLaunched();
// The record's measurement is in a file: just saved, or just opened from one.
void Kept();
// True when no run is active and the record holds a completed run (a published block; not
// stopped, not ended by a failed link) launched after the last Kept.
bool NeedsAsking();

// The question asked when the program closes.
inline constexpr const char* kQuestion = "The last measurement has not been saved.\nSave it before closing?";
enum class Answer { Save, Discard, Cancel };
// Asks through AfxMessageBox with the Save, Discard and Cancel buttons.
Answer Ask();

}  // namespace measurement_keeping
