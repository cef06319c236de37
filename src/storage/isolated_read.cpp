/*
 * Runs a reader in a child process and brings its result back through shared memory as a plain run
 * of bytes. The values carry no type marks, so load must take them in the order and kinds in which
 * read put them. After a first failure the writer stores nothing more and the reader hands out
 * zeros or empty values, so a whole series of calls can be made and ok() checked once at the end.
 */
#include "storage/isolated_read.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "storage/measurement_file.h"
#include "storage/reader_process.h"

namespace {

// The area: a mark written last (the result is whole), the result's length, then the result.
constexpr std::uint64_t kMark = 0x514c2d69736f6c31ULL;
// The mark fills bytes 0 to 7 and the length bytes 8 to 15.
constexpr std::size_t kHeader = 16;
// No text a reader hands back is longer (names, units, events, reasons).
constexpr std::uint64_t kMaxText = 1u << 20;

}  // namespace

bool ResultWriter::Put(const void* bytes, std::size_t size) {
    // m_used never passes m_capacity, so the subtraction cannot wrap, while m_used + size could
    // for a huge size.
    if (!m_ok || size > m_capacity - m_used) return m_ok = false;
    // An empty array hands over no pointer (data() of an empty vector may be null).
    if (size == 0) return true;
    std::memcpy(m_data + m_used, bytes, size);
    m_used += size;
    return true;
}

void ResultWriter::Word(std::uint64_t v) { Put(&v, sizeof v); }

void ResultWriter::Double(double v) { Put(&v, sizeof v); }

void ResultWriter::Text(const std::string& s) {
    // ResultReader::Text refuses the same lengths, so such a text could not be read back.
    if (s.size() > kMaxText) {
        m_ok = false;
        return;
    }
    Word(s.size());
    Put(s.data(), s.size());
}

void ResultWriter::Doubles(const std::vector<double>& values) {
    Word(values.size());
    Put(values.data(), values.size() * sizeof(double));
}

// On failure the target stays untouched, which is why Word and Double return their initial zero.
bool ResultReader::Get(void* bytes, std::size_t size) {
    if (!m_ok || size > m_size - m_used) return m_ok = false;
    if (size == 0) return true;
    std::memcpy(bytes, m_data + m_used, size);
    m_used += size;
    return true;
}

std::uint64_t ResultReader::Word() {
    std::uint64_t v = 0;
    Get(&v, sizeof v);
    return v;
}

double ResultReader::Double() {
    double v = 0.0;
    Get(&v, sizeof v);
    return v;
}

std::string ResultReader::Text() {
    const std::uint64_t length = Word();
    if (!m_ok || length > kMaxText || length > m_size - m_used) {
        m_ok = false;
        return {};
    }
    std::string s(reinterpret_cast<const char*>(m_data + m_used), length);
    m_used += length;
    return s;
}

// The count is compared by division because a product could wrap: 2^61 values of 8 bytes would
// come out as 0 bytes and pass.
std::vector<double> ResultReader::Doubles() {
    const std::uint64_t count = Word();
    // Checked against what is left before anything is allocated.
    if (!m_ok || count > (m_size - m_used) / sizeof(double)) {
        m_ok = false;
        return {};
    }
    std::vector<double> values(count);
    Get(values.data(), count * sizeof(double));
    return values;
}

bool ReadInChild(std::size_t areaBytes, const std::function<void(ResultWriter&)>& read,
                 const std::function<bool(ResultReader&)>& load, std::string& reason) {
    try {
        SharedArea area(areaBytes);
        if (!area.ok() || area.size() <= kHeader) {
            reason = "there is not enough memory to read it";
            return false;
        }
        const ChildEnd end = RunInChild(
            [&] {
                ResultWriter out(area.data() + kHeader, area.size() - kHeader);
                FaultOnRequestForTests();
                read(out);
                if (!out.ok()) return;  // too large to hand back: no mark, a refusal
                const std::uint64_t used = out.used();
                // The length goes in before the mark, so a child stopped between the two leaves
                // the mark unset.
                std::memcpy(area.data() + 8, &used, 8);
                std::memcpy(area.data(), &kMark, 8);
            },
            MeasurementReaderLimits());
        if (end == ChildEnd::NotStarted) {
            reason = "no process could be started to read it (" + std::system_category().message(errno) + ")";
            return false;
        }
        std::uint64_t mark = 0, used = 0;
        std::memcpy(&mark, area.data(), 8);
        std::memcpy(&used, area.data() + 8, 8);
        // A child that finished without setting the mark had a result that did not fit. The length
        // is bounded before a reader is built on it: an area of 116 bytes leaves at most 100 for
        // the result.
        if (end != ChildEnd::Finished || mark != kMark || used > area.size() - kHeader) {
            reason = end == ChildEnd::Finished ? "the file is too large to read" : kLibraryStoppedReason;
            return false;
        }
        ResultReader in(area.data() + kHeader, used);
        if (!load(in) || !in.ok()) {
            // A reason that load has set, or that was there before the call, is kept.
            if (reason.empty()) reason = kLibraryStoppedReason;
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        reason = "there is not enough memory to read it";
        return false;
    }
}
