#pragma once
// printf's "%g" and "%.*f" as the C library writes them in the "C" locale, whatever locale the
// process runs in: chart labels always use the decimal point.
#include <QString>

QString FormatPercentG(double value);
// A negative precision is taken as none given (six decimals), as printf does.
QString FormatFixed(double value, int precision);
