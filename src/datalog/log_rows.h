#pragma once
// A log's rows as text: CSV with a header (commas, a point, CR LF) or TSV (tabs, the given
// decimal separator, CR LF, the same header). Numbers are the shortest text that reads back
// as the same double; a measurement without a value (NaN) is "nan".
#include <string>
#include <vector>

#include "storage/log_file.h"

// "time (s)", "block", "gap (s)", then "channel1/rms (V)"... for each channel measured.
std::string LogHeader(const LogLayout& layout, bool csv);
// One row; `channel1`/`channel2` hold one value per measure (nullptr when off).
void AppendLogRow(double time, long long block, double gap, const double* channel1, const double* channel2,
                  std::size_t measures, bool csv, char decimalSeparator, std::string& out);
// Every row of a log read back.
std::string LogRowsText(const LogContents& log, bool csv, char decimalSeparator);
