// Pins down the channel statistics as text: the view's measurement line, the JSON of
// qel-cli measure --stats, and which series and input each channel's numbers come from.
#include "display/measurement_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "engine/measurement_record.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

BlockMeasurements Known() {
    BlockMeasurements m;
    m.rms = 0.70710678;
    m.minimum = -1.0;
    m.maximum = 1.00004;
    m.peakToPeak = 2.00004;
    m.lineFrequency = 1000.0234;
    m.lineAmplitude = 0.7071;
    m.thd = 38.8730;
    m.snr = 71.449;
    return m;
}

TEST(MeasurementLine, ReadingsWithTheirUnitsAndNaForWhatCouldNotBeMeasured) {
    // Four digits, six for the frequency and one decimal for SNR, as printf.
    EXPECT_EQ(MeasurementLine(Known()),
              "rms=0.7071, min=-1, max=1, pp=2, f=1000.02 Hz, A=0.7071 V, THD=38.87%, SNR=71.4 dB");
    BlockMeasurements steady = Known();
    steady.lineFrequency = steady.lineAmplitude = steady.thd = steady.snr = kNaN;
    steady.rms = 1.5e-7;
    EXPECT_EQ(MeasurementLine(steady),
              "rms=1.5e-07, min=-1, max=1, pp=2, f=n/a, A=n/a, THD=n/a, SNR=n/a");
}

TEST(MeasurementsJson, UnitsAndOneObjectPerChannelWithNullForNaN) {
    ChannelStatistics first{1, 4, 0.5, 0.25, Known()};
    ChannelStatistics second{2, 7, -2e-5, 1e-3, Known()};
    second.block.thd = kNaN;
    const std::string json = MeasurementsJson({first, second});
    EXPECT_EQ(json.substr(0, json.find('\n', 2)),
              "{\n  \"units\": {\"mean\": \"V\", \"sd\": \"V\", \"rms\": \"V\", \"min\": \"V\", \"max\": \"V\", "
              "\"peak_to_peak\": \"V\", \"line_frequency\": \"Hz\", \"line_amplitude\": \"V\", \"thd\": \"%\", "
              "\"snr\": \"dB\"},");
    // Shortest round-trip numbers.
    EXPECT_NE(json.find("{\"channel\": 1, \"input\": 4, \"mean\": 0.5, \"sd\": 0.25, \"rms\": 0.70710678, "
                        "\"min\": -1, \"max\": 1.00004, \"peak_to_peak\": 2.00004, \"line_frequency\": 1000.0234, "
                        "\"line_amplitude\": 0.7071, \"thd\": 38.873, \"snr\": 71.449}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"channel\": 2, \"input\": 7, \"mean\": -2e-05, \"sd\": 0.001,"), std::string::npos);
    EXPECT_NE(json.find("\"thd\": null"), std::string::npos);
    EXPECT_EQ(json.substr(json.size() - 8), "}\n  ]\n}\n");
    EXPECT_EQ(MeasurementsJson({}).substr(MeasurementsJson({}).size() - 17), "\"channels\": []\n}\n");
}

TEST(MeasureChannels, EachChannelFromItsSeriesWithItsInput) {
    const int n = 256;
    theRecord.rate = 8000;
    theRecord.samplesPerBlock = n;
    for (int i = 0; i < n; ++i) {
        // 3 V steady on the first series; a 2 V peak sine of 16 periods (500 Hz) on the second.
        theRecord.timeSeries1[i] = 3.0;
        theRecord.timeSeries2[i] = 2.0 * std::sin(2 * std::numbers::pi * 16 * i / n);
    }
    struct Case {
        int channel1, channel2;
        std::vector<std::pair<int, int>> channelAndInput;
    };
    for (const Case& c : {Case{2, 3, {{1, 2}, {2, 7}}}, Case{4, 0, {{1, 4}}}, Case{0, 1, {{2, 5}}}}) {
        theRecord.channel1 = c.channel1;
        theRecord.channel2 = c.channel2;
        const std::vector<ChannelStatistics> channels = MeasureChannels(theRecord, n);
        ASSERT_EQ(channels.size(), c.channelAndInput.size());
        for (std::size_t k = 0; k < channels.size(); ++k) {
            EXPECT_EQ(channels[k].channel, c.channelAndInput[k].first);
            EXPECT_EQ(channels[k].input, c.channelAndInput[k].second);
        }
        // The first channel that is on is timeSeries1: steady 3 V, no deviation, no line.
        EXPECT_DOUBLE_EQ(channels[0].mean, 3.0);
        EXPECT_DOUBLE_EQ(channels[0].sd, 0.0);
        EXPECT_DOUBLE_EQ(channels[0].block.rms, 3.0);
        EXPECT_TRUE(std::isnan(channels[0].block.lineFrequency));
        if (channels.size() == 2) {
            // The sine: rms 2/sqrt(2), line at 16 * 8000 / 256 = 500 Hz.
            EXPECT_NEAR(channels[1].block.rms, std::sqrt(2.0), 1e-12);
            EXPECT_NEAR(channels[1].block.lineFrequency, 500.0, 1e-6);
            EXPECT_NEAR(channels[1].block.lineAmplitude, std::sqrt(2.0), 1e-6);
        }
    }
    theRecord.channel1 = theRecord.channel2 = 0;
}

}  // namespace
