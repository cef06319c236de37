#pragma once
// View > "Reference..." and "No reference" of the active measurement window: another open
// document's measurement, or a measurement file's, drawn in grey beneath the window's own
// (display/gui/qel_view.h, SetReference). The reference is a value taken when it is chosen: a
// run started later, or the other document closing, does not change it.
//
// User-interface thread only.
class CChildFrame;
class CQELApp;

void ChooseReference(CQELApp& app, CChildFrame& frame);
void RemoveReference(CChildFrame& frame);
