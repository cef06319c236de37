// qel-cli plot FILE.qel: the window's picture of a saved measurement, without a display, as
// measure --png / --pdf draws a fresh one: the file goes into the record (as File > Open puts
// it there) and the same view draws it.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_picture_range.h"
#include "cli/cli_pictures.h"
#include "cli/cli_reference.h"
#include "display/cross_rows.h"
#include "display/shown_measurement.h"
#include "engine/measurement_data.h"
#include "engine/measurement_record.h"
#include "storage/measurement_file.h"

namespace cli {
namespace {

// Checks the options of a plot command, loads the named measurement into the record and has the
// picture drawn from there. The parser fills these fields, some of them straight into `picture`;
// RunPlot turns the remaining texts into the request's mode, unit, range and reference. Checks
// that need only the command line come first, then the files are opened, then come the checks that
// depend on what the file holds. A request that doesn't fit ends with a message and kExitUsage, a
// measurement that can't be loaded with kExitFailure.
struct PlotOptions {
    std::string file;
    std::string mode = "time";
    std::string units = "V2/Hz";
    std::string xrange;
    std::string reference;  // --reference OTHER.qel: drawn beneath in grey
    PictureRequest picture;
};

// Takes the options by value, so `picture` refers to this call's own copy and filling it in leaves
// the parser's struct unchanged.
int RunPlot(PlotOptions options) {
    PictureRequest& picture = options.picture;
    picture.command = "plot";
    // Statistics is accepted by name, apart from the modes RowKindOfMode knows. The transfer and
    // coherence check further down dereferences RowKindOfMode's result and relies on unknown names
    // having been turned away here.
    const bool known = options.mode == "statistics" || RowKindOfMode(options.mode).has_value();
    if (!known) {
        Say("plot", "--mode must be time, spectrum, statistics, transfer, coherence or xy, not \"" + options.mode + "\"");
        return kExitUsage;
    }
    picture.mode = options.mode;
    // Writes the unit into the request when the key is known. It runs in every mode, so a misspelt
    // unit is refused even for a time picture.
    if (!SpectrumUnitFromKey(options.units, picture.units)) {
        Say("plot", "--units must be V2/Hz, V/rtHz, dBV/rtHz or dBV, not \"" + options.units + "\"");
        return kExitUsage;
    }
    if (!options.xrange.empty()) {
        // The result is used without a test because the option's validator has already refused
        // text that doesn't parse.
        picture.xrange = ParsePictureRange(options.xrange);
        const bool logarithmic = options.mode == "spectrum" || options.mode == "transfer" || options.mode == "coherence";
        // The lower end is the smaller one, so testing it covers the whole range: 10:1000 passes,
        // 0:1000 is refused. In the time, statistics and xy modes a range may start at or below 0.
        if (logarithmic && !(picture.xrange->first > 0)) {
            Say("plot", "--xrange: a spectrum's range must lie above 0 Hz (its axis is logarithmic)");
            return kExitUsage;
        }
    }
    // DrawRecordPictures returns kExitOk when both paths are empty, so without this check the
    // command would succeed and draw nothing.
    if (picture.png.empty() && picture.pdf.empty()) {
        Say("plot", "give --png FILE or --pdf FILE (or both)");
        return kExitUsage;
    }
    if (!options.reference.empty() && !ModeTakesReference(options.mode)) {
        Say("plot", "--reference is drawn beneath the time, spectrum and statistics pictures, not --mode " + options.mode);
        return kExitUsage;
    }

    MeasurementData data;
    std::string reason;
    // Only Loaded goes on. An empty document is told apart from a file that can't be read, because
    // there `reason` has nothing to explain, yet there is still nothing to draw.
    switch (OpenMeasurementFile(options.file, data, nullptr, reason)) {
        case OpenOutcome::Loaded:
            break;
        case OpenOutcome::Empty:
            Say("plot", options.file + " holds no measurement (an empty document)");
            return kExitFailure;
        case OpenOutcome::Failed:
            Say("plot", "can't open " + options.file + ": " + reason);
            return kExitFailure;
    }
    if (!options.reference.empty()) {
        if (const int status = OpenReference("plot", options.reference, picture.reference); status != kExitOk)
            return status;
        // The names are set only along with a reference, since the drawing code passes them to the
        // view only then.
        picture.name = LegendName(options.file);
        picture.referenceName = LegendName(options.reference);
    }
    // No run is active in this program: the record is free to hold the file's measurement.
    if (!PutMeasurement(data, theRecord, reason)) {
        Say("plot", "can't use " + options.file + ": " + reason);
        return kExitFailure;
    }
    // Whether there are two channels is known only once the file is loaded, so this can't join the
    // option checks above.
    if (options.mode == "xy" && !data.TwoChannels()) {
        Say("plot", "--mode xy needs both channels");
        return kExitUsage;
    }
    // Asks ShownMeasurement() rather than `data`, so it has to follow PutMeasurement. An empty
    // answer means the mode can be drawn.
    if (options.mode == "transfer" || options.mode == "coherence") {
        const std::string why = CrossModeProblem(ShownMeasurement(), *RowKindOfMode(options.mode));
        if (!why.empty()) {
            Say("plot", "--mode " + options.mode + ": " + why);
            return kExitUsage;
        }
    }
    return DrawRecordPictures(picture);
}

void RegisterPlot(CLI::App& app, Action& selected) {
    CLI::App* plot = app.add_subcommand(
        "plot", "Draw a saved measurement (.qel) as the window shows it, into a PNG picture or onto a PDF page");
    auto options = std::make_shared<PlotOptions>();
    plot->add_option("file", options->file, "Measurement file (.qel)")->required();
    // Mode and units carry no validator here; RunPlot checks them. Range, paths and size are
    // checked during parsing, before any measurement is opened.
    plot->add_option("--mode", options->mode,
                     "time, spectrum, statistics, or (with both channels and a cross-spectrum) transfer, "
                     "coherence and xy: the view's display modes")
        ->capture_default_str();
    plot->add_option("--units", options->units, "Unit of the spectrum: V2/Hz, V/rtHz, dBV/rtHz or dBV")
        ->capture_default_str();
    plot->add_option("--xrange", options->xrange,
                     "x span of the picture, FROM:TO in seconds (time mode) or hertz (spectrum mode), as the "
                     "window shows it zoomed")
        ->check(CLI::Validator(&CheckPictureRange, "FROM:TO", "x range"));
    plot->add_option("--reference", options->reference,
                     "Draw this saved measurement (.qel) in grey beneath the file's own (time, spectrum and "
                     "statistics), with a legend naming both, as the window's reference does");
    plot->add_option("--png", options->picture.png, "Draw the picture into this PNG file")
        ->check(CLI::Validator(&CheckPicturePath, "FILE", "PNG file"));
    plot->add_option("--pdf", options->picture.pdf,
                     "Print the picture as File > Print does, onto an A4 page in this PDF file")
        ->check(CLI::Validator(&CheckPicturePath, "FILE", "PDF file"));
    // This check has to stay: DrawRecordPictures parses the size again but ignores whether that
    // worked. For example, 800x600 passes and 32x600 is refused, as each side must be at least 64.
    plot->add_option("--size", options->picture.size, "Size of the view in pixels, WIDTHxHEIGHT")
        ->capture_default_str()
        ->check(CLI::Validator(&CheckPictureSize, "WxH", "picture size"));
    plot->callback([&selected, options] {
        selected = [options](const GlobalOptions&) { return RunPlot(*options); };
    });
}

[[maybe_unused]] const bool kPlotRegistered = AddCommandGroup("plot", &RegisterPlot);

}  // namespace
}  // namespace cli
