#pragma once
// The View menu's display options shared by every window, kept in the settings store (section
// "View") so that they hold at the next start. Both off by default: the charts then look as
// they always have.
//
// Threads: user-interface thread only.

namespace view_options {

// Spectrum axes labelled with the powers in their units (10, 100, 1k Hz; 1e-6 V²/Hz) instead of
// the decade numbers (1, 2, 3; -6). Stored as "Axis labels in units".
bool AxisLabelsInUnits();
void SetAxisLabelsInUnits(bool on);

// A small caption in each chart's corner naming its input ("Input 1"). Stored as "Input caption".
bool InputCaption();
void SetInputCaption(bool on);

// A header line on each printed page (print_header.h), the chart below it. On by default;
// File › Print Setup switches it. Stored as "Print header".
bool PrintHeader();
void SetPrintHeader(bool on);

}  // namespace view_options
