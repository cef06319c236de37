#pragma once
// measure --xrange A:B: the x span of every picture of the view that measure draws (--png and
// any other picture option), as the window shows it when zoomed to that span.
class CQELView;

namespace cli {

// Zooms the view (display mode already set) to the requested span; nothing without --xrange.
void ApplyPictureRange(CQELView& view);

}  // namespace cli
