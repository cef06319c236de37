// Locale-independent printf conversions for chart labels.
#include "plot/number_format.h"

#include <charconv>

QString FormatPercentG(double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

QString FormatFixed(double value, int precision) {
    if (precision < 0) precision = 6;
    char buf[400];  // "%f" of the largest double has 309 digits before the point
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
    if (r.ec != std::errc()) return FormatPercentG(value);
    return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}
