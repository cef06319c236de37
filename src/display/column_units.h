#pragma once
// The units of the exported columns, named from the record's one list of units.
#include "display/export_rows.h"
#include "engine/record_units.h"

// The first column: seconds for sample rows, hertz for spectrum rows.
inline const char* AxisUnit(RowKind kind) {
    return kind == RowKind::Samples ? record_units::kSeconds : record_units::kHertz;
}

// The value columns: volts for sample rows, V²/Hz for spectrum rows (UTF-8).
inline const char* ValueUnit(RowKind kind) {
    return kind == RowKind::Samples ? record_units::kVolts : record_units::kSpectralDensity;
}
