#pragma once
// Reduces a polyline in pixel coordinates to fewer points that draw exactly the same pixels
// on a CDC: every run of consecutive points in one pixel column becomes its entry point, the
// extremes it reaches and its exit point. A curve of a million samples across two thousand
// columns comes down to a few thousand segments.
#include <vector>

#include "platform/gdi_types.h"

std::vector<POINT> CollapsePixelColumns(const POINT* points, int count);
