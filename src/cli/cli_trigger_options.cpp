// qel-cli measure --trigger LEVEL[:rising|falling[:HYSTERESIS]], --trigger-channel,
// --trigger-position, --trigger-mode and --time-average: the run's trigger.
#include <cmath>
#include <cstdlib>
#include <string>

#include "analysis/trigger.h"
#include "cli/cli_commands.h"

namespace cli {
namespace {

// The option values as the parser writes them. --trigger stays text until FillTriggerRequest
// splits it; the other members take effect only when that text is not empty.
struct TriggerOptions {
    std::string trigger;  // empty: no trigger
    int channel = 1;
    double position = 10.0;  // percent of the block before the trigger point
    std::string mode = "auto";
    bool timeAverage = false;
};

// The option bindings keep references into this object, so it has to outlive the parse. As a
// function-local static it is built on first use and is ready even while other statics are still
// being initialised.
TriggerOptions& TriggerOptionsGiven() {
    static TriggerOptions options;
    return options;
}

// The whole text has to be a number: strtod stops at the V of "1.5V", so end falls short and the
// text is refused. Overflow, "inf" and "nan" fail isfinite. value may be overwritten even when the
// result is false.
bool ParseNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// LEVEL, LEVEL:SLOPE or LEVEL:SLOPE:HYSTERESIS. false for anything else.
bool ParseTrigger(const std::string& text, TriggerRun& run) {
    const std::size_t first = text.find(':');
    // Without a colon first is npos, and substr takes the whole text as the level.
    if (!ParseNumber(text.substr(0, first), run.level)) return false;
    run.slope = static_cast<int>(TriggerSlope::kRising);
    run.hysteresis = 0.0;
    if (first == std::string::npos) return true;
    const std::size_t second = text.find(':', first + 1);
    // For "0.5:falling:0.1" first is 3 and second is 11, so 11 - 3 - 1 = 7 characters, "falling",
    // are taken.
    const std::string slope = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (slope == "falling") {
        run.slope = static_cast<int>(TriggerSlope::kFalling);
    } else if (slope != "rising") {
        return false;
    }
    if (second == std::string::npos) return true;
    // A trailing colon leaves an empty text and a fourth part leaves a colon in it; ParseNumber
    // refuses both.
    return ParseNumber(text.substr(second + 1), run.hysteresis) && run.hysteresis >= 0.0;
}

// A CLI11 validator reports success with an empty string; other text becomes the error message.
std::string CheckTrigger(const std::string& text) {
    TriggerRun run;
    if (ParseTrigger(text, run)) return {};
    return "--trigger must be LEVEL[:rising|falling[:HYSTERESIS]] in volts (hysteresis 0 or more), not \"" + text +
           "\"";
}

std::string CheckMode(const std::string& text) {
    if (text == "auto" || text == "normal" || text == "single") return {};
    return "--trigger-mode must be auto, normal or single, not \"" + text + "\"";
}

void FillTriggerRequest(RunRequest& request) {
    if (TriggerOptionsGiven().trigger.empty()) return;
    TriggerRun run;
    // The result can be ignored: CheckTrigger has already run the same parse on this text.
    ParseTrigger(TriggerOptionsGiven().trigger, run);
    run.enabled = 1;
    run.channel = TriggerOptionsGiven().channel;
    // Percent becomes a fraction: the default 10 gives 0.1.
    run.position = TriggerOptionsGiven().position / 100.0;
    // CheckMode admits three words, so the final 0 means auto.
    run.mode = TriggerOptionsGiven().mode == "normal" ? 1 : TriggerOptionsGiven().mode == "single" ? 2 : 0;
    run.averageTime = TriggerOptionsGiven().timeAverage ? 1 : 0;
    request.trigger = run;
}

// Initialising this constant registers the extension; its value is not read here. The lambda adds
// the options, and FillTriggerRequest carries their values into the request.
[[maybe_unused]] const bool kTriggerOptionsRegistered = AddMeasureExtension(MeasureExtension{
    [](CLI::App& measure) {
        // Kept for the needs() calls below, which make any of the other four options an error
        // without --trigger.
        CLI::Option* trigger =
            measure
                .add_option("--trigger", TriggerOptionsGiven().trigger,
                            "Trigger at LEVEL volts, on the rising (default) or falling edge, after the signal "
                            "has been HYSTERESIS volts beyond the level (default 0); time rows are then timed "
                            "from the crossing")
                ->check(CLI::Validator(&CheckTrigger, "LEVEL[:SLOPE[:HYST]]", "trigger"));
        measure.add_option("--trigger-channel", TriggerOptionsGiven().channel, "The channel searched for the trigger: 1 or 2")
            ->capture_default_str()
            ->check(CLI::IsMember({1, 2}))
            ->needs(trigger);
        measure
            .add_option("--trigger-position", TriggerOptionsGiven().position,
                        "The share of the block before the trigger point, in percent (0 to 100)")
            ->capture_default_str()
            ->check(CLI::Range(0.0, 100.0))
            ->needs(trigger);
        measure
            .add_option("--trigger-mode", TriggerOptionsGiven().mode,
                        "auto (untriggered blocks are shown), normal (the last triggered block stays) or "
                        "single (the run ends after the first triggered block)")
            ->capture_default_str()
            ->check(CLI::Validator(&CheckMode, "MODE", "trigger mode"))
            ->needs(trigger);
        measure
            .add_flag("--time-average", TriggerOptionsGiven().timeAverage,
                      "Average the triggered blocks aligned at their crossings (time rows and pictures)")
            ->needs(trigger);
    },
    nullptr, &FillTriggerRequest});

}  // namespace
}  // namespace cli
