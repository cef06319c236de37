/*
 * Formats log rows as text, one at a time or for a whole log read back. The header and the rows
 * are built separately, so both must leave out the same channels and go through the measures in
 * the same order for the columns to line up.
 */
#include "datalog/log_rows.h"

#include <charconv>
#include <cmath>

namespace {

void Number(double value, char separator, std::string& out) {
    // Written by hand because to_chars may add a sign or other marks to a NaN.
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    // The shortest form of a double takes at most 24 characters, so the buffer can't run out and
    // `error` needs no test.
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    for (char* p = text; p != end; ++p) out += *p == '.' ? separator : *p;
}

}  // namespace

std::string LogHeader(const LogLayout& layout, bool csv) {
    const char between = csv ? ',' : '\t';
    std::string text = "time (s)";
    text += between;
    text += "block";
    text += between;
    text += "gap (s)";
    for (int channel = 1; channel <= 2; ++channel) {
        if ((channel == 1 ? layout.input1 : layout.input2) == 0) continue;
        for (const auto& m : layout.measures) {
            text += between;
            text += "channel" + std::to_string(channel) + "/" + m.name;
            if (!m.units.empty()) text += " (" + m.units + ")";
        }
    }
    return text + "\r\n";
}

void AppendLogRow(double time, long long block, double gap, const double* channel1, const double* channel2,
                  std::size_t measures, bool csv, char decimalSeparator, std::string& out) {
    const char between = csv ? ',' : '\t';
    // CSV ignores the caller's separator: a decimal comma would split a number into two columns.
    const char separator = csv ? '.' : decimalSeparator;
    Number(time, separator, out);
    out += between;
    out += std::to_string(block);
    out += between;
    Number(gap, separator, out);
    for (const double* values : {channel1, channel2}) {
        // A channel that is off adds no columns at all, not empty ones, as in the header.
        if (values == nullptr) continue;
        for (std::size_t i = 0; i < measures; ++i) {
            out += between;
            Number(values[i], separator, out);
        }
    }
    out += "\r\n";
}

std::string LogRowsText(const LogContents& log, bool csv, char decimalSeparator) {
    std::string text = LogHeader(log.layout, csv);
    const std::size_t measures = log.layout.measures.size();
    std::vector<double> one(measures), two(measures);
    for (std::size_t r = 0; r < log.time.size(); ++r) {
        for (std::size_t i = 0; i < measures; ++i) {
            // The log is stored by measure and then by row, while a row needs one value of each
            // measure side by side, hence the copy into `one` and `two`.
            if (!log.channel1.empty()) one[i] = log.channel1[i][r];
            if (!log.channel2.empty()) two[i] = log.channel2[i][r];
        }
        AppendLogRow(log.time[r], log.block[r], log.gap[r], log.channel1.empty() ? nullptr : one.data(),
                     log.channel2.empty() ? nullptr : two.data(), measures, csv, decimalSeparator, text);
    }
    return text;
}
