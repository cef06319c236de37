// --reference OTHER.qel of plot and measure: a saved measurement drawn in grey beneath the
// picture's own, by the window's view.
#include "cli/cli_reference.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/cli_commands.h"
#include "engine/measurement_data.h"
#include "storage/measurement_file.h"

namespace cli {

int OpenReference(const char* command, const std::string& path, std::shared_ptr<const MeasurementData>& data) {
    auto loaded = std::make_shared<MeasurementData>();
    std::string reason;
    switch (OpenMeasurementFile(path, *loaded, nullptr, reason)) {
        case OpenOutcome::Loaded:
            data = std::move(loaded);
            return kExitOk;
        case OpenOutcome::Empty:
            std::fprintf(stderr, "qel-cli %s: the reference %s holds no measurement (an empty document)\n", command,
                         path.c_str());
            return kExitFailure;
        case OpenOutcome::Failed:
            break;
    }
    std::fprintf(stderr, "qel-cli %s: can't open the reference %s: %s\n", command, path.c_str(), reason.c_str());
    return kExitFailure;
}

bool ModeTakesReference(const std::string& mode) {
    return mode == "time" || mode == "spectrum" || mode == "statistics";
}

std::string LegendName(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return name.empty() ? path : name;
}

namespace {

// measure's option and what it found, kept from the command line to the pictures.
struct MeasureReference {
    std::string path;
    std::shared_ptr<const MeasurementData> data;
    CLI::App* measure = nullptr;
};

MeasureReference& Reference() {
    static MeasureReference reference;
    return reference;
}

// The value of one of measure's options as given, or "" when it was not.
std::string Given(const char* name) {
    const CLI::App* measure = Reference().measure;
    const CLI::Option* option = measure ? measure->get_option_no_throw(name) : nullptr;
    return option && option->count() > 0 ? option->as<std::string>() : std::string();
}

// Before anything is sent: the reference shapes a picture of a mode that can show one, and its
// file opens. A run of minutes is not made for a picture that cannot be drawn.
int CheckReference() {
    MeasureReference& reference = Reference();
    if (reference.path.empty()) return kExitOk;
    if (Given("--png").empty() && Given("--pdf").empty()) {
        Say("measure", "--reference is drawn beneath a picture: give --png or --pdf as well");
        return kExitUsage;
    }
    const std::string mode = Given("--mode");
    if (!mode.empty() && !ModeTakesReference(mode)) {
        Say("measure", "--reference is drawn beneath the time, spectrum and statistics pictures, not --mode " + mode);
        return kExitUsage;
    }
    return OpenReference("measure", reference.path, reference.data);
}

[[maybe_unused]] const bool kReferenceRegistered = AddMeasureExtension(MeasureExtension{
    [](CLI::App& measure) {
        Reference().measure = &measure;
        measure.add_option("--reference", Reference().path,
                           "Draw this saved measurement (.qel) in grey beneath the pictures of --png and --pdf, "
                           "with a legend naming both, as the window's reference does");
    },
    nullptr, nullptr});
[[maybe_unused]] const bool kChecked = AddMeasurePreflight(&CheckReference);

}  // namespace

void ApplyMeasureReference(PictureRequest& request) {
    const MeasureReference& reference = Reference();
    if (!reference.data) return;
    request.reference = reference.data;
    request.referenceName = LegendName(reference.path);
    // The measurement goes by the file it is saved in; without one, by the view's default.
    if (const std::string saved = Given("--save"); !saved.empty()) request.name = LegendName(saved);
}

}  // namespace cli
