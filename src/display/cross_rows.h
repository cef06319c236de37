#pragma once
// The rows of the two modes made from the cross-spectrum: Transfer function (frequency, gain
// in dB, phase in degrees, coherence) and Coherence (frequency, coherence), and what the views
// say instead of a picture when the shown measurement cannot give them (the live record,
// read under spectrumLock, or a document's own value).
#include <string>

#include "display/export_rows.h"

class ShownMeasurement;

// Bins 1 .. n/2 - 1 of H1 = Pxy / Pxx and gamma^2 = |Pxy|^2 / (Pxx Pyy) from the record's
// averages, copied under spectrumLock. No rows when the record holds no cross-spectrum.
RowSnapshot TakeCrossSnapshot(const ShownMeasurement& shown, RowKind kind, int samplesAcquired);

// Why the record cannot show this mode, or "" when it can: two channels are needed, a
// cross-spectrum must be there ("has no cross-spectrum" for a file without one), peak hold
// has no meaning for a complex average, and coherence needs at least 2 averages. Takes
// spectrumLock for the moment it reads the averages.
std::string CrossModeProblem(const ShownMeasurement& shown, RowKind kind);

// "f=1000 Hz, gain=-3.01 dB" (chart 0 of the transfer function), "f=1000 Hz, phase=-45 deg"
// (chart 1), "f=1000 Hz, coherence=0.98": the bin nearest `hertz`. Empty when the record has
// no cross-spectrum.
std::string CrossReadout(const ShownMeasurement& shown, RowKind kind, int chart, double hertz);
