#pragma once
// What a view's zoom does to one chart of a paint: the fixed range handed to the chart before it
// draws, the placement read back after, and the cursor lines drawn over it.
#include "display/chart_zoom.h"

class CDC;
class CPlot;
class ChartNavigator;

// With the view zoomed, fixes the chart's range: the shared x span and this chart's y span, an
// axis not zoomed taking the span the automatic range would give the whole block (x, y: the
// chart's n points). The range is kept as given (not widened to ticks) and the curve is clipped
// to the plot area, which also lets the chart reduce only the samples in view. Untouched, the
// chart is left alone and draws exactly as it always has.
void ApplyZoom(CPlot& plot, const ChartNavigator& navigator, int chart, const double* x, const double* y, int n);

// The chart's plot area and transforms after it has drawn.
ChartPlacement PlacementOf(const CPlot& plot);

// The vertical lines of cursors A and B with their letters, in the chart's plot area; nothing
// when the cursors are off or a cursor lies outside the visible x span.
void DrawCursors(CDC* pDC, const CPlot& plot, const ChartNavigator& navigator);
