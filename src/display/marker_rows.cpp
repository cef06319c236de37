/*
 * Turns two cursor positions on a chart into finished table texts, then joins such rows into
 * tab-separated text. CursorRows leaves the differences empty in A's row and fills them in B's; it
 * never sets the reference, which MarkerRowsText looks for in the rows it is given.
 */
#include "display/marker_rows.h"

#include <algorithm>

#include <cmath>
#include <cstdio>

#include "display/readout_text.h"

std::vector<MarkerRow> CursorRows(bool spectrum, int chart, double xA, double yA, double xB, double yB,
                                  SpectrumUnit unit, double enbw) {
    const char* xUnit = spectrum ? "Hz" : "s";
    const char* inverseUnit = spectrum ? "s" : "Hz";
    auto yText = [&](double y) { return spectrum ? DensityText(y, unit, enbw) : EngineeringText(y, 5, "V"); };
    MarkerRow a{chart, "A", EngineeringText(xA, 4, xUnit), yText(yA), {}, {}, {}};
    MarkerRow b{chart, "B", EngineeringText(xB, 4, xUnit), yText(yB), {}, {}, {}};
    const double dx = xB - xA;
    b.dx = EngineeringText(dx, 4, xUnit);
    // The sign is kept: A at 2 s and B at 1.5 s give -0.5 s and -2 Hz.
    b.inverseDx = dx != 0 ? EngineeringText(1 / dx, 4, inverseUnit) : std::string("n/a");
    if (spectrum) {
        char level[32] = "n/a";
        // A ratio of powers, hence the factor 10: yA = 1e-6 and yB = 1e-8 give "-20.00 dB". The
        // logarithm needs both positive, otherwise "n/a" stays.
        if (yA > 0 && yB > 0) std::snprintf(level, sizeof level, "%.2f dB", 10 * std::log10(yB / yA));
        b.dy = level;
    } else {
        b.dy = EngineeringText(yB - yA, 5, "V");
    }
    return {a, b};
}

std::string MarkerRowsText(const std::vector<MarkerRow>& rows) {
    // Decided once for the whole table, so that the header and each row have the same number of
    // columns; a row without a reference then ends in an empty field.
    const bool reference =
        std::any_of(rows.begin(), rows.end(), [](const MarkerRow& r) { return !r.reference.empty(); });
    std::string text = "chart\tmarker\tx\ty\t\u0394x\t1/\u0394x\t\u0394y";
    text += reference ? "\treference\r\n" : "\r\n";
    for (const MarkerRow& r : rows) {
        text += std::to_string(r.chart) + "\t" + r.marker + "\t" + r.x + "\t" + r.y + "\t" + r.dx + "\t" +
                r.inverseDx + "\t" + r.dy;
        text += reference ? "\t" + r.reference + "\r\n" : "\r\n";
    }
    return text;
}
