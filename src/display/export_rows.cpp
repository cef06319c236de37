#include "display/export_rows.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include "display/column_units.h"
#include "display/cross_rows.h"
#include "display/lg_text.h"
#include "display/shown_measurement.h"
#include "display/spectrum_scale.h"
#include "engine/measurement_record.h"
#include "platform/user_file.h"

namespace {

constexpr std::size_t kMaxRowChars = 4 * kMaxLgChars + 5;  // three TABs, CR, LF
// The shortest text of a double that reads back as it is at most 24 characters
// ("-2.2250738585072014e-308").
constexpr int kMaxShortestChars = 24;
static_assert(kMaxShortestChars <= kMaxLgChars, "a CSV row fits where a text row fits");

// Below this many rows the cost of starting threads outweighs the formatting.
constexpr std::size_t kMinRowsPerThread = 8192;
// Rows are formatted in blocks of this many, so an export of a full record holds a few
// megabytes of text at a time instead of all of it.
constexpr std::size_t kBlockRows = 65536;

// The numbers of row i as they are printed.
struct RowValues {
    const RowSnapshot& rows;

    double First(std::size_t i) const {
        switch (rows.kind) {
            case RowKind::Samples:
                // The row index as a double over the integer rate, as the time axis is built.
                if (rows.triggerPoint >= 0.0) return (static_cast<double>(i) - rows.triggerPoint) / rows.rate;
                return static_cast<double>(i) / rows.rate;
            case RowKind::SpectrumValues:
            case RowKind::Transfer:
            case RowKind::Coherence:
                return rows.column1[i];
            case RowKind::SpectrumLogarithms:
                return std::log10(rows.column1[i]);
        }
        return 0.0;
    }
    double Other(const std::vector<double>& column, std::size_t i) const {
        switch (rows.kind) {
            case RowKind::Samples:
            case RowKind::Transfer:
            case RowKind::Coherence:
                return column[i];
            case RowKind::SpectrumValues:
                return SpectrumValueIn(rows.unit, column[i], rows.enbw);
            case RowKind::SpectrumLogarithms: {
                // What the chart plots, without the 1e-100 it adds: decibels are already
                // logarithmic and are drawn as they are.
                const double value = SpectrumValueIn(rows.unit, column[i], rows.enbw);
                return IsDecibelUnit(rows.unit) ? value : std::log10(value);
            }
        }
        return column[i];
    }
};

char* PutShortest(char* dst, double value) {
    return std::to_chars(dst, dst + kMaxShortestChars, value).ptr;
}

char* FormatCsvRange(const RowSnapshot& rows, std::size_t begin, std::size_t end, char* dst) {
    const RowValues values{rows};
    for (std::size_t i = begin; i < end; ++i) {
        dst = PutShortest(dst, values.First(i));
        *dst++ = ',';
        dst = PutShortest(dst, values.Other(rows.column2, i));
        if (rows.threeColumns) {
            *dst++ = ',';
            dst = PutShortest(dst, values.Other(rows.column3, i));
        }
        if (!rows.column4.empty()) {
            *dst++ = ',';
            dst = PutShortest(dst, values.Other(rows.column4, i));
        }
        *dst++ = '\r';
        *dst++ = '\n';
    }
    return dst;
}

// Formats rows [begin, end) into dst, which has room for (end - begin) * kMaxRowChars.
char* FormatRange(const RowSnapshot& rows, char separator, std::size_t begin, std::size_t end, char* dst) {
    if (rows.format == RowFormat::Csv) return FormatCsvRange(rows, begin, end, dst);
    const RowValues values{rows};
    for (std::size_t i = begin; i < end; ++i) {
        dst = PutLg(dst, values.First(i), separator);
        *dst++ = '\t';
        dst = PutLg(dst, values.Other(rows.column2, i), separator);
        if (rows.threeColumns) {
            *dst++ = '\t';
            dst = PutLg(dst, values.Other(rows.column3, i), separator);
        }
        if (!rows.column4.empty()) {
            *dst++ = '\t';
            dst = PutLg(dst, values.Other(rows.column4, i), separator);
        }
        *dst++ = '\r';
        *dst++ = '\n';
    }
    return dst;
}

std::size_t ThreadsFor(std::size_t rowCount) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(rowCount / kMinRowsPerThread, 1, std::min<std::size_t>(cores, 16));
}

// Runs job(0) .. job(parts - 1), each on its own thread where one can be had, job(0) on the
// calling thread; returns when all are done. A thread that cannot be started costs speed,
// never output: its part runs here.
void RunParts(std::size_t parts, const std::function<void(std::size_t)>& job) {
    std::vector<std::thread> pool;
    std::size_t started = 1;
    for (; started < parts; ++started) {
        try {
            pool.emplace_back(job, started);
        } catch (const std::system_error&) {
            break;
        }
    }
    job(0);
    for (std::size_t k = started; k < parts; ++k) job(k);
    for (std::thread& t : pool) t.join();
}

// Text buffers for the parallel formatting of one block of rows; reused from block to block.
class BlockFormatter {
public:
    BlockFormatter(const RowSnapshot& rows, char separator, std::size_t maxBlockRows)
        : m_rows(rows), m_separator(separator), m_parts(ThreadsFor(maxBlockRows)) {
        const std::size_t rowsPerPart = (maxBlockRows + m_parts - 1) / m_parts;
        for (std::size_t k = 0; k < m_parts; ++k) {
            // Not zero-filled: only the bytes written are ever read.
            m_buffers.push_back(std::make_unique_for_overwrite<char[]>(rowsPerPart * kMaxRowChars));
        }
        m_lengths.resize(m_parts);
    }

    // Formats rows [begin, end) (at most maxBlockRows of them) into the part buffers.
    void Format(std::size_t begin, std::size_t end) {
        const std::size_t count = end - begin;
        const std::size_t rowsPerPart = (count + m_parts - 1) / m_parts;
        RunParts(m_parts, [&](std::size_t k) {
            const std::size_t from = std::min(end, begin + k * rowsPerPart);
            const std::size_t to = std::min(end, from + rowsPerPart);
            char* base = m_buffers[k].get();
            m_lengths[k] = static_cast<std::size_t>(FormatRange(m_rows, m_separator, from, to, base) - base);
        });
    }

    std::size_t Parts() const { return m_parts; }
    const char* Text(std::size_t k) const { return m_buffers[k].get(); }
    std::size_t Length(std::size_t k) const { return m_lengths[k]; }

private:
    const RowSnapshot& m_rows;
    char m_separator;
    std::size_t m_parts;
    std::vector<std::unique_ptr<char[]>> m_buffers;
    std::vector<std::size_t> m_lengths;
};

// Rows() as far as every column the rows print is there: a snapshot put together by hand with
// a short column gives fewer rows instead of reads past its end.
std::size_t PrintableRows(const RowSnapshot& rows) {
    std::size_t count = rows.Rows();
    if (rows.kind != RowKind::Samples) count = std::min(count, rows.column1.size());
    if (rows.threeColumns) count = std::min(count, rows.column3.size());
    if (!rows.column4.empty()) count = std::min(count, rows.column4.size());
    return count;
}

// Formats every row, block by block, and hands each block's text to `sink` in row order.
// Small reused buffers keep the text in cache and spare the page faults of one huge buffer.
template <class Sink>
bool FormatBlocks(const RowSnapshot& rows, char separator, Sink&& sink) {
    if (rows.format == RowFormat::Csv) {
        const std::string header = CsvHeader(rows);
        if (!sink(header.data(), header.size())) return false;
    }
    const std::size_t count = PrintableRows(rows);
    if (count == 0) return true;
    BlockFormatter formatter(rows, separator, std::min(count, kBlockRows));
    for (std::size_t begin = 0; begin < count; begin += kBlockRows) {
        formatter.Format(begin, std::min(count, begin + kBlockRows));
        for (std::size_t k = 0; k < formatter.Parts(); ++k) {
            if (!sink(formatter.Text(k), formatter.Length(k))) return false;
        }
    }
    return true;
}

}  // namespace

std::string CsvHeader(const RowSnapshot& rows) {
    if (rows.kind == RowKind::Transfer) return "frequency (Hz),gain (dB),phase (\u00b0),coherence\r\n";
    if (rows.kind == RowKind::Coherence) return "frequency (Hz),coherence\r\n";
    const bool spectrum = rows.kind != RowKind::Samples;
    std::string header = spectrum ? "frequency" : "time";
    header += " (" + std::string(AxisUnit(rows.kind)) + ")";
    // With one channel on, its samples are the first series, whichever group it is in.
    const int first = rows.channel1 > 0 ? rows.channel1 : (rows.channel2 > 0 ? rows.channel2 + 4 : 0);
    // Spectrum columns carry the unit they are printed in (the density itself by default).
    const std::string unit = std::string(" (") +
                             (spectrum ? std::string(SpectrumQuantity(rows.unit).unit) : ValueUnit(rows.kind)) + ")";
    header += first > 0 ? ",input " + std::to_string(first) + unit : ",value" + unit;
    if (rows.threeColumns) header += ",input " + std::to_string(rows.channel2 + 4) + unit;
    // No field holds a comma, a quote or a line break, so none needs quoting.
    return header + "\r\n";
}

RowSnapshot TakeSnapshot(const MeasurementRecord& record, RowKind kind, int samplesAcquired,
                         SpectrumUnit unit) {
    // The cross-spectrum's rows are read through the shown measurement, which for the record is
    // the one shared record.
    if (kind == RowKind::Transfer || kind == RowKind::Coherence) {
        assert(&record == &theRecord);
        return TakeCrossSnapshot(ShownMeasurement(), kind, samplesAcquired);
    }
    RowSnapshot rows;
    rows.kind = kind;
    rows.unit = unit;
    rows.enbw = RecordSpectrumEnbw(record);
    rows.rate = record.rate;
    rows.channel1 = record.channel1;
    rows.channel2 = record.channel2;
    rows.threeColumns = record.channel1 > 0 && record.channel2 > 0;
    const int n = std::clamp(samplesAcquired, 0, MAX_SAMPLES);

    // The vectors are sized before a lock is taken, so a lock is held only for the copies.
    if (kind == RowKind::Samples) {
        const std::size_t count = static_cast<std::size_t>(n);
        rows.column2.resize(count);
        if (rows.threeColumns) rows.column3.resize(count);
        CSingleLock lock(&seriesLock, true);
        std::copy_n(record.timeSeries1, count, rows.column2.begin());
        if (rows.threeColumns) std::copy_n(record.timeSeries2, count, rows.column3.begin());
        // A triggered block is timed from its crossing; an aligned average may hold fewer samples.
        rows.triggerPoint = record.triggered != 0 ? record.triggerPoint : -1.0;
        if (rows.triggerPoint >= 0.0 && record.triggerSamples > 0 && static_cast<std::size_t>(record.triggerSamples) < count) {
            rows.column2.resize(static_cast<std::size_t>(record.triggerSamples));
            if (rows.threeColumns) rows.column3.resize(static_cast<std::size_t>(record.triggerSamples));
        }
    } else {
        // Bin 0 (the constant part) is never written; rows are bins 1 .. n/2 - 1.
        const std::size_t count = static_cast<std::size_t>(std::max(n / 2 - 1, 0));
        rows.column1.assign(record.frequencyAxis + 1, record.frequencyAxis + 1 + count);
        rows.column2.resize(count);
        if (rows.threeColumns) rows.column3.resize(count);
        CSingleLock lock(&spectrumLock, true);
        std::copy_n(record.spectrum1 + 1, count, rows.column2.begin());
        if (rows.threeColumns) std::copy_n(record.spectrum2 + 1, count, rows.column3.begin());
    }
    return rows;
}

RowSnapshot TakeSnapshot(const ShownMeasurement& shown, RowKind kind, int samplesAcquired,
                         SpectrumUnit unit) {
    const std::shared_ptr<const MeasurementData>& value = shown.Value();
    if (!value) return TakeSnapshot(theRecord, kind, samplesAcquired, unit);
    if (kind == RowKind::Transfer || kind == RowKind::Coherence) return TakeCrossSnapshot(shown, kind, samplesAcquired);
    RowSnapshot rows;
    rows.kind = kind;
    rows.unit = unit;
    rows.enbw = shown.SpectrumEnbw();
    rows.rate = value->rate;
    rows.channel1 = shown.Channel1();
    rows.channel2 = shown.Channel2();
    rows.threeColumns = shown.TwoChannels();
    const std::size_t n = static_cast<std::size_t>(std::clamp(samplesAcquired, 0, value->samplesPerBlock));
    if (kind == RowKind::Samples) {
        rows.column2.assign(value->volts1.begin(), value->volts1.begin() + n);
        if (rows.threeColumns) rows.column3.assign(value->volts2.begin(), value->volts2.begin() + n);
    } else {
        const std::size_t count = n / 2 > 0 ? n / 2 - 1 : 0;
        rows.column1.assign(value->frequency.begin() + 1, value->frequency.begin() + 1 + count);
        rows.column2.assign(value->spectrum1.begin() + 1, value->spectrum1.begin() + 1 + count);
        if (rows.threeColumns)
            rows.column3.assign(value->spectrum2.begin() + 1, value->spectrum2.begin() + 1 + count);
    }
    return rows;
}

void AppendRows(const RowSnapshot& rows, char decimalSeparator, std::string& out) {
    // Rows of typical measurements take 20 to 45 characters (CSV up to 70); reserving touches
    // no memory.
    out.reserve(out.size() + PrintableRows(rows) * (rows.format == RowFormat::Csv ? 56 : 40));
    FormatBlocks(rows, decimalSeparator, [&](const char* text, std::size_t length) {
        out.append(text, length);
        return true;
    });
}

bool WriteRowsFile(const RowSnapshot& rows, char decimalSeparator, const std::string& path,
                   std::string& error) {
    WriteFailure failure;
    return WriteRowsFile(rows, decimalSeparator, path, error, failure);
}

bool WriteRowsFile(const RowSnapshot& rows, char decimalSeparator, const std::string& path,
                   std::string& error, WriteFailure& failure) {
    const UserFileResult result = WriteUserFile(path, [&](int fd) {
        int writeError = 0;
        FormatBlocks(rows, decimalSeparator, [&](const char* text, std::size_t length) {
            writeError = WriteAllBytes(fd, text, length);
            return writeError == 0;
        });
        return writeError;
    });
    error = result.reason;
    switch (result.stage) {
        case UserFileResult::Stage::None:
            failure = WriteFailure::None;
            break;
        case UserFileResult::Stage::Create:
            failure = WriteFailure::Create;
            break;
        case UserFileResult::Stage::Write:
            failure = WriteFailure::Write;
            break;
    }
    return result.ok;
}

char LocaleDecimalSeparator() {
    // The user's locale from the environment (LC_ALL, LC_NUMERIC, LANG), read without
    // touching the program's own C locale, which stays "C" for every other number printed.
    locale_t user = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr)) return '.';
    const char* radix = ::nl_langinfo_l(RADIXCHAR, user);
    // A separator of more than one byte (a multi-byte character) cannot stand in for the
    // point without breaking the text; such locales keep the point.
    const char separator = (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') ? radix[0] : '.';
    ::freelocale(user);
    return separator;
}
