#pragma once
// The marker table's rows: one per cursor per chart, with the columns x, y, Δx, 1/Δx and Δy in
// real units (the texts of readout_text.h). Cursor A's row gives its sample; cursor B's row
// also gives B minus A. UTF-8; no Qt.
#include <string>
#include <vector>

#include "analysis/spectrum_units.h"

struct MarkerRow {
    int chart = 1;       // 1 upper, 2 lower
    std::string marker;  // "A", "B"
    std::string x, y, dx, inverseDx, dy;
    // A reference measurement's y at the same x (reference_curves.h), "n/a" beyond its span;
    // empty while the view shows no reference.
    std::string reference;
};

// Cursors A and B of one chart on the samples (xA, yA) and (xB, yB): seconds and volts for a
// time series, hertz and V²/Hz for a spectrum (its level shown in `unit`, its Δy as B against A
// in dB).
std::vector<MarkerRow> CursorRows(bool spectrum, int chart, double xA, double yA, double xB, double yB,
                                  SpectrumUnit unit = SpectrumUnit::kPowerDensity, double enbw = 0.0);

// The rows as text for the clipboard: a header line, then one line per row, TAB-separated;
// with a "reference" column at the end only when a row has a reference value.
std::string MarkerRowsText(const std::vector<MarkerRow>& rows);
