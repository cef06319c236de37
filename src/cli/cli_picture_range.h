#pragma once
// --xrange A:B: the x span of a picture of the view (seconds in time mode, hertz in spectrum
// mode), as the window shows it when zoomed to that span. measure takes it for every picture it
// draws; plot for its own.
#include <optional>
#include <string>
#include <utility>

namespace cli {

// "A:B", two finite numbers with A < B; nothing otherwise.
std::optional<std::pair<double, double>> ParsePictureRange(const std::string& text);
// The refusal of a text ParsePictureRange does not take, or "".
std::string CheckPictureRange(const std::string& text);
// measure's --xrange, when it was given.
std::optional<std::pair<double, double>> PictureRangeOfMeasure();

}  // namespace cli
