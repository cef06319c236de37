// Pins down the CSV rows of Export: header with units, commas, CR LF, exact numbers with a
// point whatever the separator, and that the default text rows are unchanged by the option.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/export_rows.h"
#include "engine/measurement_record.h"

namespace {

RowSnapshot Samples(bool two) {
    RowSnapshot rows;
    rows.kind = RowKind::Samples;
    rows.rate = 20000;
    rows.channel1 = two ? 2 : 0;
    rows.channel2 = 3;  // input 7
    rows.threeColumns = two;
    rows.column2 = {0.5, -1.0 / 3.0, 1e-300};
    if (two) rows.column3 = {2.0, 0.1, -0.0};
    return rows;
}

TEST(CsvRows, HeaderNamesInputsAndUnitsAndNumbersReadBackExactly) {
    RowSnapshot rows = Samples(true);
    rows.format = RowFormat::Csv;
    std::string text;
    // A comma as the locale's separator changes nothing in CSV.
    AppendRows(rows, ',', text);
    // Times are i / 20000; every number is the shortest text that strtod reads back as the
    // same double (-1/3 needs 16 digits), in fixed or exponent form, whichever is shorter.
    EXPECT_EQ(text,
              "time (s),input 2 (V),input 7 (V)\r\n"
              "0,0.5,2\r\n"
              "5e-05,-0.3333333333333333,0.1\r\n"
              "1e-04,1e-300,-0\r\n");
    const double back = std::strtod("-0.3333333333333333", nullptr);
    EXPECT_EQ(std::memcmp(&back, &rows.column2[1], sizeof back), 0);
}

TEST(CsvRows, SingleChannelAndSpectrumHeaders) {
    RowSnapshot rows = Samples(false);
    rows.format = RowFormat::Csv;
    // Only the second group on: its samples are the first series, named by their input.
    EXPECT_EQ(CsvHeader(rows), "time (s),input 7 (V)\r\n");
    rows.kind = RowKind::SpectrumValues;
    rows.column1 = {19.53125, 39.0625, 58.59375};
    EXPECT_EQ(CsvHeader(rows), "frequency (Hz),input 7 (V²/Hz)\r\n");
    std::string text;
    AppendRows(rows, '.', text);
    EXPECT_EQ(text, "frequency (Hz),input 7 (V²/Hz)\r\n19.53125,0.5\r\n39.0625,-0.3333333333333333\r\n58.59375,1e-300\r\n");
}

TEST(CsvRows, DefaultRowsStayTheTextRowsOfPrintf) {
    const RowSnapshot rows = Samples(true);
    ASSERT_EQ(rows.format, RowFormat::Text);  // what TakeSnapshot gives Export by default
    std::string text;
    AppendRows(rows, '.', text);
    std::string expected;
    for (std::size_t i = 0; i < rows.Rows(); ++i) {
        char line[128];
        std::snprintf(line, sizeof line, "%lg\t%lg\t%lg\r\n", static_cast<double>(i) / rows.rate, rows.column2[i],
                      rows.column3[i]);
        expected += line;
    }
    EXPECT_EQ(text, expected);
}

}  // namespace
