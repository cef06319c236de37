/*
 * Joins the run's settings into one line in a fixed order, with a middle dot between fields and
 * the cursor part added only when it is not empty.
 */
#include "display/print_header.h"

#include "analysis/window.h"

namespace {
// 20000 as "20,000": the header is for people, the rows of Export stay plain.
std::string Grouped(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    // Working from the right keeps the remaining positions valid: 1234567 gets a comma at 4, then
    // at 1, giving 1,234,567. Stopping at 0 keeps 123 free of a leading comma.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return (value < 0 ? "-" : "") + digits;
}
}  // namespace

std::string PrintHeaderText(const PrintHeaderInfo& info) {
    const std::string dot = " \u00B7 ";
    std::string text = info.document + dot + info.printed + dot + Grouped(info.rate) + " samples/s" + dot +
                       Grouped(info.samplesPerBlock) + " samples";
    std::string inputs;
    if (info.channel1 > 0) inputs = std::to_string(info.channel1);
    // Selector 1 .. 4 prints as input 5 .. 8, so 1 reads "5".
    if (info.channel2 > 0) inputs += (inputs.empty() ? "" : ", ") + std::to_string(info.channel2 + 4);
    text += dot + (inputs.find(',') != std::string::npos ? "inputs " : "input ") +
            (inputs.empty() ? "none" : inputs);
    text += dot + std::string(WindowName(static_cast<WindowKind>(info.window))) + " window";
    text += dot + std::to_string(info.averagesDone) + (info.averagesDone == 1 ? " average" : " averages");
    if (!info.cursors.empty()) text += dot + info.cursors;
    return text;
}
