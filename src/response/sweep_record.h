#pragma once
// A sweep as a value (settings, outcome and points), as the window's document, `qel-cli sweep`
// and the file hold it; its file form (storage/response_file.h), and its rows for Export.
#include <string>
#include <vector>

#include "response/calibration.h"
#include "response/response_point.h"
#include "response/sweep_plan.h"
#include "storage/response_file.h"

namespace response {

struct SweepRecord {
    SweepSettings settings;
    bool through = false;     // a through calibration rather than a measurement
    std::string calibration;  // the calibration file applied, "" for none
    std::string port;
    std::string outcome = "complete";  // "complete", "stopped", "link failed", "port failed", "failed"
    long long started = 0, finished = 0;
    std::vector<ResponsePoint> points;
};

ResponseFileData ToFileData(const SweepRecord& record);
// The points' H from h_re and h_im, the rest as stored. Always succeeds on data that
// OpenResponseFile accepted.
SweepRecord FromFileData(const ResponseFileData& data);

// Reads a through calibration saved by `qel-cli sweep --through` or the window: false with
// the reason when the file cannot be read, is not a through sweep, or its points cannot serve.
bool LoadCalibration(const std::string& path, Calibration& calibration, std::string& reason);

// The rows of Export: one per point, actual frequency (Hz), gain (dB), phase (°, unwrapped),
// group delay (s), reference amplitude (V peak), response amplitude (V peak), SNR (dB, the
// worse channel), flags. Text: TAB-separated, CR LF, numbers as "%lg" prints them with '.'
// replaced by `decimalSeparator`. Csv: a header row, commas, CR LF, each number in the shortest
// form that reads back as the same double, always with a point.
enum class ResponseRowFormat { Text, Csv };
std::string ResponseRows(const std::vector<ResponsePoint>& points, ResponseRowFormat format, char decimalSeparator = '.');

}  // namespace response
