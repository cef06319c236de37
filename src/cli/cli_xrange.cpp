// qel-cli measure --xrange A:B: seconds in time mode, hertz in spectrum mode, for the pictures.
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "cli/cli_commands.h"
#include "cli/cli_picture_range.h"

namespace cli {
namespace {

// Picture options that --xrange shapes; at least one must be given with it.
constexpr const char* kPictureOptions[] = {"--png", "--pdf"};

std::string& XrangeText() {
    static std::string text;
    return text;
}

std::string CheckXrange(const std::string& text) { return CheckPictureRange(text); }

// Checks that need the other options: a picture to apply to, and a span of positive
// frequencies for a spectrum (its axis is logarithmic).
void CheckXrangeWithOthers(CLI::App& measure) {
    if (XrangeText().empty()) return;
    bool picture = false;
    for (const char* name : kPictureOptions) {
        const CLI::Option* option = measure.get_option_no_throw(name);
        if (option && option->count() > 0) picture = true;
    }
    if (!picture) throw CLI::ValidationError("--xrange", "shapes a picture: give --png as well");
    const CLI::Option* mode = measure.get_option_no_throw("--mode");
    const bool spectrum = mode && mode->count() > 0 && mode->as<std::string>() == "spectrum";
    const auto range = ParsePictureRange(XrangeText());
    if (spectrum && range && !(range->first > 0))
        throw CLI::ValidationError("--xrange", "a spectrum's range must lie above 0 Hz (its axis is logarithmic)");
}

[[maybe_unused]] const bool kXrangeRegistered = AddMeasureExtension(MeasureExtension{
    [](CLI::App& measure) {
        measure
            .add_option("--xrange", XrangeText(),
                        "x span of the picture, FROM:TO in seconds (time mode) or hertz (spectrum mode), "
                        "as the window shows it zoomed")
            ->check(CLI::Validator(&CheckXrange, "FROM:TO", "x range"));
        measure.parse_complete_callback([&measure] { CheckXrangeWithOthers(measure); });
    },
    nullptr, nullptr});

}  // namespace

// "A:B", two finite numbers with A < B.
std::optional<std::pair<double, double>> ParsePictureRange(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    double a = 0, b = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto first = std::from_chars(begin, begin + colon, a);
    const auto second = std::from_chars(begin + colon + 1, end, b);
    if (first.ec != std::errc() || first.ptr != begin + colon || second.ec != std::errc() || second.ptr != end)
        return std::nullopt;
    if (!std::isfinite(a) || !std::isfinite(b) || !(a < b)) return std::nullopt;
    return std::make_pair(a, b);
}

std::string CheckPictureRange(const std::string& text) {
    if (ParsePictureRange(text)) return {};
    return "--xrange must be FROM:TO, two numbers with FROM below TO, not \"" + text + "\"";
}

std::optional<std::pair<double, double>> PictureRangeOfMeasure() {
    if (XrangeText().empty()) return std::nullopt;
    return ParsePictureRange(XrangeText());
}

}  // namespace cli
