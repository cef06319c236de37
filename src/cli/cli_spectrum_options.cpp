// qel-cli measure --window, --averaging, --continuous: the run parameters of the spectrum.
#include <string>

#include "analysis/window.h"
#include "cli/cli_commands.h"
#include "engine/spectrum_averaging.h"

namespace cli {
namespace {

// Lets measure choose how its spectra are windowed and averaged and whether it runs until
// interrupted. The registered extension binds three options to the one SpectrumOptions, the check
// functions refuse unknown words during parsing, and FillSpectrumRequest later turns the accepted
// words into the numbers of the RunRequest. Parsing must come first, since the request is filled
// from what it stored.
struct SpectrumOptions {
    std::string window = WindowKey(WindowKind::kRectangular);
    std::string averaging = AveragingKey(AveragingMode::kLinear);
    bool continuous = false;
};

// Filled by the command line parser, read before the run.
SpectrumOptions& SpectrumOptionsGiven() {
    // Built on the first call, so the registration below can use it during static initialization.
    static SpectrumOptions options;
    return options;
}

std::string Choices(const char* (*key)(WindowKind), int count) {
    std::string text;
    // The values 0 to count-1 are cast to the enum, so it has to be numbered without gaps; the
    // comma goes before each key but the first.
    for (int i = 0; i < count; ++i) text += std::string(i ? ", " : "") + key(static_cast<WindowKind>(i));
    return text;
}

std::string Choices(const char* (*key)(AveragingMode), int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(i ? ", " : "") + key(static_cast<AveragingMode>(i));
    return text;
}

// CLI11 takes an empty string as accepted and other text as the error to show.
std::string CheckWindow(const std::string& text) {
    WindowKind kind{};
    if (WindowFromKey(text, kind)) return {};
    return "--window must be one of " + Choices(&WindowKey, kWindowKindCount) + ", not \"" + text + "\"";
}

std::string CheckAveraging(const std::string& text) {
    AveragingMode mode{};
    if (AveragingFromKey(text, mode)) return {};
    return "--averaging must be one of " + Choices(&AveragingKey, kAveragingModeCount) + ", not \"" + text + "\"";
}

void FillSpectrumRequest(RunRequest& request) {
    WindowKind kind = WindowKind::kRectangular;
    AveragingMode mode = AveragingMode::kLinear;
    // The result can be ignored: the text is either the default key or one that CheckWindow
    // accepted.
    WindowFromKey(SpectrumOptionsGiven().window, kind);
    AveragingFromKey(SpectrumOptionsGiven().averaging, mode);
    request.window = static_cast<int>(kind);
    request.averaging = static_cast<int>(mode);
    request.continuous = SpectrumOptionsGiven().continuous;
}

[[maybe_unused]] const bool kSpectrumOptionsRegistered = AddMeasureExtension(MeasureExtension{
    [](CLI::App& measure) {
        measure
            .add_option("--window", SpectrumOptionsGiven().window,
                        "Window of the spectra: " + Choices(&WindowKey, kWindowKindCount) +
                            " (the flat top is SciPy's flattop)")
            ->capture_default_str()
            ->check(CLI::Validator(&CheckWindow, "WINDOW", "window"));
        measure
            .add_option("--averaging", SpectrumOptionsGiven().averaging,
                        "How block spectra are combined: linear (the mean), exponential (time "
                        "constant --averages), peak-hold")
            ->capture_default_str()
            ->check(CLI::Validator(&CheckAveraging, "MODE", "averaging"));
        measure.add_flag("--continuous", SpectrumOptionsGiven().continuous,
                         "Acquire blocks until SIGINT (Ctrl-C), then write the rows");
    },
    nullptr, &FillSpectrumRequest});

}  // namespace
}  // namespace cli
