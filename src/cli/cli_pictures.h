#pragma once
// The measurement view's picture of the block in theRecord, drawn without a display: into a PNG
// by the view's own OnDraw, or onto an A4 PDF page by its own PrintPage (File > Print's path).
// measure --png/--pdf draws the finished run; plot draws a saved measurement put into the record.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "analysis/spectrum_units.h"

struct MeasurementData;

namespace cli {

struct PictureRequest {
    std::string png;  // empty: no picture
    std::string pdf;  // empty: no printed page
    std::string size = "800x600";  // the view's size, checked by CheckPictureSize
    std::string mode = "time";     // time, spectrum, statistics, transfer, coherence or xy
    SpectrumUnit units = SpectrumUnit::kPowerDensity;
    std::optional<std::pair<double, double>> xrange;  // seconds or hertz; none: the whole block
    const char* command = "measure";                  // names the subcommand in messages
    // --reference: a measurement drawn in grey beneath (time, spectrum and statistics), with
    // a legend naming `name` (empty: the view's own default) and `referenceName`.
    std::shared_ptr<const MeasurementData> reference;
    std::string referenceName;
    std::string name;
};

// kExitOk, or kExitFailure after a message on stderr. Makes (and ends) its own offscreen
// QApplication, so no other may exist.
int DrawRecordPictures(const PictureRequest& request);

// Refusals for the command line's validators; "" when the text is good.
std::string CheckPictureSize(const std::string& text);  // "WxH", each side 64 .. 8192
std::string CheckPicturePath(const std::string& path);  // a file that can be written

}  // namespace cli
