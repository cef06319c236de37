#pragma once
// The pictures of the view's two-channel modes: the transfer function (gain in dB and phase in
// degrees over a logarithmic frequency axis, two charts), the coherence (0 to 1 over the same
// axis) and XY (channel 2 against channel 1 for the block). Where the measurement cannot give
// the picture, a sentence in the middle of the view says why.
//
// Threads: user-interface thread; reads what is shown (shown_measurement.h) under its locks:
// spectrumLock while it copies the averages, seriesLock while the XY chart draws from the
// series (none for a document's own value).
#include "display/chart_zoom.h"
#include "platform/gdi_types.h"

class CDC;
class ShownMeasurement;
class ChartNavigator;

enum class TwoChannelPicture { kTransfer, kCoherence, kXY };

// Draws the picture into `client` and returns how many charts it placed (0 when it wrote why
// not instead). `equalScale`: XY with the same volts per division on both axes.
int DrawTwoChannelPicture(CDC* pDC, const ShownMeasurement& shown, const CRect& client, TwoChannelPicture picture,
                          const ChartNavigator& navigator, ChartPlacement placed[2], bool equalScale);
