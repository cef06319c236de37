#pragma once
// Reduces a polyline in pixel coordinates to fewer points that draw exactly the same pixels
// with LineTo semantics (each segment leaves out its end pixel, zero-length segments draw
// nothing): every run of consecutive points in one pixel column becomes its entry point, the
// extremes it reaches and its exit point. A curve of a million samples across two thousand
// columns comes down to a few thousand segments.
#include "platform/gdi_types.h"

// Compacts points[0..count) in place; returns the new count (never larger than count).
int CollapsePixelColumns(POINT* points, int count);
