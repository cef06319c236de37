// The sweep as a file and as rows.
#include "response/sweep_record.h"

#include <charconv>
#include <cstdio>

namespace response {

// Turns the list of points into parallel columns, one entry per point in each, so that index i
// means the same point everywhere. requestedHz has no column and is not kept. A setting added here
// must also be read back in FromFileData, or it is lost on loading.
ResponseFileData ToFileData(const SweepRecord& r) {
    ResponseFileData d;
    d.kind = r.through ? "through" : "measurement";
    d.start = r.settings.start;
    d.stop = r.settings.stop;
    d.points = r.settings.points;
    d.perDecade = r.settings.perDecade;
    d.linear = r.settings.linear;
    d.amplitude = r.settings.amplitude;
    d.offset = r.settings.offset;
    d.settle = r.settings.settle;
    d.cycles = r.settings.cycles;
    d.averages = r.settings.averages;
    d.referenceInput = r.settings.refInput;
    d.responseInput = r.settings.responseInput;
    d.calibration = r.calibration;
    d.port = r.port;
    d.outcome = r.outcome;
    d.started = r.started;
    d.finished = r.finished;
    for (const ResponsePoint& p : r.points) {
        d.frequency.push_back(p.hertz);
        d.gainDb.push_back(p.gainDb);
        d.phaseDeg.push_back(p.phaseDeg);
        d.groupDelay.push_back(p.groupDelay);
        d.hRe.push_back(p.h.real());
        d.hIm.push_back(p.h.imag());
        d.snrDb.push_back(p.snrDb);
        d.referenceAmplitude.push_back(p.refAmplitude);
        d.responseAmplitude.push_back(p.responseAmplitude);
        d.flags.push_back(p.flags);
    }
    return d;
}

SweepRecord FromFileData(const ResponseFileData& d) {
    SweepRecord r;
    // Any kind other than "through" is taken as a measurement.
    r.through = d.kind == "through";
    r.settings.start = d.start;
    r.settings.stop = d.stop;
    r.settings.points = d.points;
    r.settings.perDecade = d.perDecade;
    r.settings.linear = d.linear;
    r.settings.amplitude = d.amplitude;
    r.settings.offset = d.offset;
    r.settings.settle = d.settle;
    r.settings.cycles = d.cycles;
    r.settings.averages = d.averages;
    r.settings.refInput = d.referenceInput;
    r.settings.responseInput = d.responseInput;
    r.calibration = d.calibration;
    r.port = d.port;
    r.outcome = d.outcome;
    r.started = d.started;
    r.finished = d.finished;
    // Indexes all the columns with one count, so they must be equally long.
    for (std::size_t i = 0; i < d.Points(); ++i) {
        ResponsePoint p;
        // The data holds one frequency per point, the actual one, which therefore stands in for
        // the requested one too.
        p.requestedHz = d.frequency[i];
        p.hertz = d.frequency[i];
        p.h = {d.hRe[i], d.hIm[i]};
        p.gainDb = d.gainDb[i];
        p.phaseDeg = d.phaseDeg[i];
        p.groupDelay = d.groupDelay[i];
        p.snrDb = d.snrDb[i];
        p.refAmplitude = d.referenceAmplitude[i];
        p.responseAmplitude = d.responseAmplitude[i];
        p.flags = d.flags[i];
        r.points.push_back(p);
    }
    return r;
}

// Builds the calibration in a local object and moves it out at the end, so a failure at any of the
// three checks leaves the caller's calibration untouched.
bool LoadCalibration(const std::string& path, Calibration& calibration, std::string& reason) {
    ResponseFileData data;
    if (!OpenResponseFile(path, data, reason)) return false;
    if (data.kind != "through") {
        reason = "it holds a measurement, not a through calibration (made with --through)";
        return false;
    }
    std::vector<std::complex<double>> h;
    for (std::size_t i = 0; i < data.Points(); ++i) h.emplace_back(data.hRe[i], data.hIm[i]);
    Calibration loaded;
    // Set has the last word on whether these points can serve, and supplies the reason if not.
    if (!loaded.Set(data.frequency, h, reason)) return false;
    calibration = std::move(loaded);
    return true;
}

namespace {

// "%lg" keeps six significant digits: 1234567 with a ',' separator becomes 1,23457e+06.
void Text(std::string& out, double value, char separator) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%lg", value);
    for (char* c = buffer; *c != '\0'; ++c)
        if (*c == '.') *c = separator;
    out += buffer;
}

// to_chars ignores the locale and writes no terminating zero, hence the append by pointers.
// Without a precision it gives the shortest form that reads back exactly, well within 64
// characters.
void Csv(std::string& out, double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

// The separator applies to Text alone; a decimal comma in Csv would split a number into two
// fields.
std::string ResponseRows(const std::vector<ResponsePoint>& points, ResponseRowFormat format, char separator) {
    std::string out;
    const bool csv = format == ResponseRowFormat::Csv;
    if (csv)
        out += "frequency (Hz),gain (dB),phase (\u00b0),group delay (s),reference (V peak),response (V peak),"
               "SNR (dB),flags\r\n";
    for (const ResponsePoint& p : points) {
        // The order must match the header above, as the values carry no names.
        const double values[] = {p.hertz, p.gainDb, p.phaseDeg, p.groupDelay, p.refAmplitude, p.responseAmplitude, p.snrDb};
        for (double v : values) {
            // A delimiter follows each value, the last one included, because the flags still come
            // after it and close the row.
            if (csv) {
                Csv(out, v);
                out += ',';
            } else {
                Text(out, v, separator);
                out += '\t';
            }
        }
        out += std::to_string(p.flags);
        out += "\r\n";
    }
    return out;
}

}  // namespace response
