#pragma once
// --reference OTHER.qel: a saved measurement drawn in grey beneath the picture's own, as the
// window's view draws a reference (CQELView::SetReference), with a legend naming both. plot
// and measure take it for --png and --pdf; the rows stay the measurement's own.
#include <memory>
#include <string>

#include "cli/cli_pictures.h"

struct MeasurementData;

namespace cli {

// Opens the reference file for `command`: kExitOk with `data` filled, or kExitFailure after
// "can't open the reference FILE: REASON" (or that it holds no measurement) on stderr.
int OpenReference(const char* command, const std::string& path, std::shared_ptr<const MeasurementData>& data);

// Whether a picture of --mode `mode` can show a reference: time, spectrum and statistics.
bool ModeTakesReference(const std::string& mode);

// The name a file goes by in the legend: its file name without the folders.
std::string LegendName(const std::string& path);

// measure's --reference (opened before anything is sent) and its name, and the name of the
// measurement itself (its --save file), put into the request of its pictures.
void ApplyMeasureReference(PictureRequest& request);

}  // namespace cli
