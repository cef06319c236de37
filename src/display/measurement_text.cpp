// Channel statistics: measured from a copy of the record's series, written as a line or JSON.
#include "display/measurement_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "analysis/statistics.h"
#include "display/shown_measurement.h"
#include "engine/measurement_record.h"
#include "engine/sample_calibration.h"

namespace {

// printf's %.<precision><style> in the C locale, whatever locale the program runs in.
void AppendFormatted(std::string& out, double value, std::chars_format style, int precision) {
    char text[64];
    // to_chars writes no terminator, so the length comes from the returned pointer.
    const auto result = std::to_chars(text, text + sizeof text, value, style, precision);
    out.append(text, result.ptr);
}

void AppendJsonNumber(std::string& out, double value) {
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// Escapes only the quote and the backslash; control characters pass through as they are, so the
// text must not contain them.
void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

}  // namespace

double ConverterStep(const MeasurementRecord& record, int which) {
    // timeSeries1 holds the first channel when it is on and the second otherwise.
    const bool firstChannel = which == 1 && record.channel1 > 0;
    // With channel1 at 0, both series numbers take the second channel's step.
    return ConverterStepVolts(firstChannel);
}

ChannelStatistics MeasureChannel(const MeasurementRecord& record, int which, int samplesPerBlock,
                                 int samplesAcquired) {
    const int n = std::clamp(samplesPerBlock, 0, MAX_SAMPLES);
    const int acquired = std::clamp(samplesAcquired, 0, MAX_SAMPLES);
    // Sized for the longer of the two lengths, because the deviation runs over the acquired
    // samples and the rest over the block. With a block of 1024 and 300 acquired, 1024 samples are
    // copied; with 2048 acquired, 2048.
    std::vector<double> series(static_cast<std::size_t>(std::max(n, acquired)));
    {
        CSingleLock lock(&seriesLock, true);
        const double* source = which == 1 ? record.timeSeries1 : record.timeSeries2;
        std::copy_n(source, series.size(), series.begin());
    }
    const SeriesStatistics measured =
        MeasureSeries(n, acquired, series.data(), record.rate, ConverterStep(record, which));
    // channel and input keep their defaults of 1 here, since a series number alone does not tell
    // them; MeasureChannels fills them in.
    ChannelStatistics statistics;
    statistics.mean = measured.mean;
    statistics.sd = measured.sd;
    statistics.block = measured.block;
    return statistics;
}

ChannelStatistics MeasureChannel(const ShownMeasurement& shown, int which, int samplesPerBlock,
                                 int samplesAcquired) {
    const std::shared_ptr<const MeasurementData>& value = shown.Value();
    // No value means the view shows the live record, and only then do the two sample counts given
    // by the caller matter.
    if (!value) return MeasureChannel(theRecord, which, samplesPerBlock, samplesAcquired);
    // Any number other than 2 selects the first series here, whereas the record's overload takes
    // any number other than 1 as the second.
    const Values& series = which == 2 ? value->volts2 : value->volts1;
    const int n = static_cast<int>(series.size());
    ChannelStatistics statistics;
    statistics.mean = SampleMean(n, series.data());
    // Taken over the same n samples as the mean, since a value has no acquisition in progress.
    statistics.sd = SampleStdDev(n, series.data());
    statistics.block = MeasureBlock(n, series.data(), value->rate);
    return statistics;
}

std::vector<ChannelStatistics> MeasureChannels(const MeasurementRecord& record, int samplesAcquired) {
    std::vector<ChannelStatistics> channels;
    // timeSeries1 holds the first channel that is on; timeSeries2 the second when both are.
    int which = 1;
    for (int channel : {1, 2}) {
        const int selector = channel == 1 ? record.channel1 : record.channel2;
        // A channel that is off is passed over without advancing which, because which counts the
        // filled series and not the channels. With channel1 = 0 and channel2 = 3, the second
        // channel is measured from series 1.
        if (selector <= 0) continue;
        ChannelStatistics statistics =
            MeasureChannel(record, which++, record.samplesPerBlock, samplesAcquired);
        statistics.channel = channel;
        // The second channel's selectors start at the box's fifth input: selector 3 there is input
        // 7, while on the first channel it is input 3.
        statistics.input = selector + (channel == 2 ? 4 : 0);
        channels.push_back(statistics);
    }
    return channels;
}

std::string MeasurementLine(const BlockMeasurements& m) {
    // Four digits are what a reading on the screen needs and keep the line short enough for
    // a window; the frequency keeps six, because the interpolation resolves far below a bin.
    // --stats gives every number in full.
    struct Item {
        const char* label;
        double value;
        int digits;
        const char* unit;
    };
    // The labels carry their own separators and the units their own leading space, so the loop
    // only appends; the order here is the order in the line.
    const Item items[] = {{"rms=", m.rms, 4, ""},
                          {", min=", m.minimum, 4, ""},
                          {", max=", m.maximum, 4, ""},
                          {", pp=", m.peakToPeak, 4, ""},
                          {", f=", m.lineFrequency, 6, " Hz"},
                          {", A=", m.lineAmplitude, 4, " V"},
                          {", THD=", m.thd, 4, "%"}};
    std::string line;
    for (const Item& item : items) {
        line += item.label;
        // Only NaN stands for a value that could not be measured; an infinity would be printed as
        // a number with its unit.
        if (std::isnan(item.value)) {
            line += "n/a";
            continue;
        }
        AppendFormatted(line, item.value, std::chars_format::general, item.digits);
        line += item.unit;
    }
    line += ", SNR=";
    if (std::isnan(m.snr)) {
        line += "n/a";
    } else {
        // Kept out of the table because it has a fixed number of decimals instead of significant
        // digits: 61.27 is written as "61.3 dB".
        AppendFormatted(line, m.snr, std::chars_format::fixed, 1);
        line += " dB";
    }
    return line;
}

// The document is put together by hand. The units and the channel objects both loop over
// MeasurementFields(), so their keys agree in name and order, and a field added there appears in
// both; mean and sd lie outside that list and are written separately in each place.
std::string MeasurementsJson(const std::vector<ChannelStatistics>& channels) {
    std::string out = "{\n  \"units\": {\"mean\": \"V\", \"sd\": \"V\"";
    for (const MeasurementField& field : MeasurementFields()) {
        out += ", ";
        AppendJsonString(out, field.key);
        out += ": ";
        AppendJsonString(out, field.quantity.unit);
    }
    out += "},\n  \"channels\": [";
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const ChannelStatistics& c = channels[i];
        out += i == 0 ? "\n    {" : ",\n    {";
        out += "\"channel\": " + std::to_string(c.channel) + ", \"input\": " + std::to_string(c.input);
        out += ", \"mean\": ";
        AppendJsonNumber(out, c.mean);
        out += ", \"sd\": ";
        AppendJsonNumber(out, c.sd);
        for (const MeasurementField& field : MeasurementFields()) {
            out += ", ";
            AppendJsonString(out, field.key);
            out += ": ";
            // field.value is a pointer to a member of BlockMeasurements, which picks this field's
            // number out of the channel's block.
            AppendJsonNumber(out, c.block.*field.value);
        }
        out += "}";
    }
    // Without channels the array closes on the same line, giving "channels": [] and still a
    // complete document.
    out += channels.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}
