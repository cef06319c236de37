#pragma once
// The pictures of `qel-cli sweep`: the window's gain and phase charts, drawn offscreen
// (cli_sweep_png.cpp, on Qt's offscreen platform).
#include <string>

#include "response/sweep_record.h"

namespace cli {

struct SweepPictureOptions {
    std::string png;  // "" for none
    std::string pdf;
    int width = 800, height = 600;
};

// Draws `record` into the files asked for. false with the reason.
bool WriteSweepPictures(const SweepPictureOptions& options, const response::SweepRecord& record, std::string& reason);

}  // namespace cli
