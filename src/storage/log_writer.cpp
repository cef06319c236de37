// Writing log files: datasets made once, then one row per block in single-writer/multiple-
// reader mode, each block ending on disk.
//
// The order of a row's writes is what makes a kill at any moment harmless:
//   1. every row dataset but `block` (and the kept samples) grows by one row and gets its
//      value; HDF5 flushes (in SWMR mode the library writes metadata children before parents,
//      so the file on disk is consistent after every single write);
//   2. `block` grows and gets its value; flush; fdatasync. `block` is the row's commit mark:
//      a reader counts the rows of `block`, drops a last row whose value is still the fill
//      value -1, and uses no more rows of any other dataset.
// A kill in step 1 leaves extra rows in other datasets, which the reader ignores; a kill in
// step 2 at worst leaves `block` one row longer with the fill value, also dropped. Only the
// row being written can be lost.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "storage/log_file.h"
#include "storage/log_hdf5.h"
#include "storage/measurement_file.h"

#ifndef QEL_PROGRAM_VERSION
#define QEL_PROGRAM_VERSION "unknown"
#endif

using log_hdf5::Id;

namespace log_hdf5 {

bool HoldWriterLock(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool WriterHoldsLock(int fd) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
    return lock.l_type != F_UNLCK;
}

}  // namespace log_hdf5

namespace {

// 1,024 rows of 8 bytes: a chunk of 8 KiB, written about once per thousand blocks when full
// and rewritten in place until then.
constexpr hsize_t kRowsPerChunk = 1024;
// Each dataset's chunk cache: room for the chunk being filled (and the next) of a row dataset.
constexpr std::size_t kCacheSlots = 11;
constexpr std::size_t kCacheBytes = 32 * 1024;

std::string Where(const std::string& path) { return path + ": "; }

class Builder {
public:
    bool ok = true;

    void TextAttribute(hid_t loc, const char* name, const std::string& value) {
        if (!ok) return;
        Id type(H5Tcopy(H5T_C_S1), H5Tclose);
        ok = type.ok() && H5Tset_size(type.get(), H5T_VARIABLE) >= 0 && H5Tset_cset(type.get(), H5T_CSET_UTF8) >= 0;
        if (!ok) return;
        Id space(H5Screate(H5S_SCALAR), H5Sclose);
        Id attr(H5Acreate2(loc, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
        const char* text = value.c_str();
        ok = attr.ok() && H5Awrite(attr.get(), type.get(), &text) >= 0;
    }
    void IntAttribute(hid_t loc, const char* name, long long value) {
        if (!ok) return;
        Id space(H5Screate(H5S_SCALAR), H5Sclose);
        Id attr(H5Acreate2(loc, name, H5T_STD_I64LE, space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
        ok = attr.ok() && H5Awrite(attr.get(), H5T_NATIVE_LLONG, &value) >= 0;
    }
    void DoubleAttribute(hid_t loc, const char* name, double value) {
        if (!ok) return;
        Id space(H5Screate(H5S_SCALAR), H5Sclose);
        Id attr(H5Acreate2(loc, name, H5T_IEEE_F64LE, space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
        ok = attr.ok() && H5Awrite(attr.get(), H5T_NATIVE_DOUBLE, &value) >= 0;
    }
    Id Group(hid_t loc, const char* name) {
        if (!ok) return {};
        Id group(H5Gcreate2(loc, name, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
        ok = group.ok();
        return group;
    }
    // An empty dataset of `columns` values per row (0: one value, rank 1) that grows by rows.
    Id Rows(hid_t loc, const char* name, hid_t fileType, hid_t memType, const void* fill, hsize_t columns,
            const char* units) {
        if (!ok) return {};
        const int rank = columns == 0 ? 1 : 2;
        const hsize_t dims[2] = {0, columns};
        const hsize_t maxDims[2] = {H5S_UNLIMITED, columns};
        const hsize_t chunk[2] = {columns == 0 ? kRowsPerChunk : 1, columns};
        Id space(H5Screate_simple(rank, dims, maxDims), H5Sclose);
        Id dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
        ok = space.ok() && dcpl.ok() && H5Pset_chunk(dcpl.get(), rank, chunk) >= 0 &&
             H5Pset_fill_value(dcpl.get(), memType, fill) >= 0 &&
             H5Pset_fill_time(dcpl.get(), H5D_FILL_TIME_ALLOC) >= 0;
        if (!ok) return {};
        Id set(H5Dcreate2(loc, name, fileType, space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT), H5Dclose);
        ok = set.ok();
        if (ok && units != nullptr) TextAttribute(set.get(), "units", units);
        return set;
    }
};

// Grows `set` to `row` + 1 rows and writes one row of `columns` values (0: a single value).
bool AppendAt(hid_t set, hsize_t row, hsize_t columns, hid_t memType, const void* values) {
    const int rank = columns == 0 ? 1 : 2;
    const hsize_t size[2] = {row + 1, columns};
    if (H5Dset_extent(set, size) < 0) return false;
    Id file(H5Dget_space(set), H5Sclose);
    const hsize_t start[2] = {row, 0};
    const hsize_t count[2] = {1, columns};
    Id memory(H5Screate_simple(rank, count, nullptr), H5Sclose);
    return file.ok() && memory.ok() &&
           H5Sselect_hyperslab(file.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) >= 0 &&
           H5Dwrite(set, memType, memory.get(), file.get(), H5P_DEFAULT, values) >= 0;
}

Id TextType() {
    Id type(H5Tcopy(H5T_C_S1), H5Tclose);
    if (type.ok() && (H5Tset_size(type.get(), kLogEventTextBytes) < 0 || H5Tset_cset(type.get(), H5T_CSET_UTF8) < 0 ||
                      H5Tset_strpad(type.get(), H5T_STR_NULLTERM) < 0))
        return {};
    return type;
}

std::string Join(const std::vector<LogColumn>& columns) {
    std::string text;
    for (const auto& c : columns) text += (text.empty() ? "" : ",") + c.name;
    return text;
}

}  // namespace

struct LogWriter::Impl {
    std::string path;
    int lockFd = -1;
    Id file;
    Id time, block, gap, kept, eventTime, eventText, textType;
    std::vector<Id> channel1, channel2;
    Id samples1, samples2;
    hsize_t columns = 0;  // N when blocks are kept
    hsize_t rows = 0;
    hsize_t keptRows = 0;
    hsize_t events = 0;

    bool Fail(std::string& reason, const std::string& why) {
        reason = Where(path) + why;
        return false;
    }
    bool Durable(std::string& reason) {
        if (H5Fflush(file.get(), H5F_SCOPE_LOCAL) < 0) return Fail(reason, "HDF5 could not write the log");
        if (fdatasync(lockFd) != 0) return Fail(reason, std::strerror(errno));
        return true;
    }
    void Close() {
        channel1.clear();
        channel2.clear();
        for (Id* id : {&time, &block, &gap, &kept, &eventTime, &eventText, &textType, &samples1, &samples2})
            id->Reset();
        if (file.ok()) {
            file.Reset();
            if (lockFd >= 0) fsync(lockFd);
        }
        if (lockFd >= 0) close(lockFd);
        lockFd = -1;
    }
};

LogWriter::LogWriter() : m_impl(std::make_unique<Impl>()) {}
LogWriter::~LogWriter() { Close(); }
long long LogWriter::Rows() const { return static_cast<long long>(m_impl->rows); }
void LogWriter::Close() { m_impl->Close(); }

bool LogWriter::Create(const std::string& path, const LogLayout& layout, std::string& reason) {
    log_hdf5::Quiet();
    Impl& w = *m_impl;
    w.Close();
    w = Impl{};
    w.path = path;
    struct stat node {};
    if (lstat(path.c_str(), &node) == 0 && !S_ISREG(node.st_mode))
        return w.Fail(reason, "not a regular file; a log is written only into a plain file");

    Id fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    // Single-writer/multiple-reader mode needs the 1.10 file format.
    // Rows are only ever appended, so each dataset needs its last chunk in memory and nothing
    // more; HDF5's default cache (1 MiB per dataset) would keep up to 128 full chunks of every
    // dataset and let a long log's memory grow by some 200 bytes a row.
    if (!fapl.ok() || H5Pset_libver_bounds(fapl.get(), H5F_LIBVER_LATEST, H5F_LIBVER_LATEST) < 0 ||
        H5Pset_cache(fapl.get(), 0, kCacheSlots, kCacheBytes, 1.0) < 0)
        return w.Fail(reason, "HDF5 refused the file settings");
    // The log is laid out under a temporary name beside its own and renamed into place once
    // it is a complete (empty) log: a writer killed while creating it leaves no file under
    // the log's name that is not a log.
    const std::string building = path + ".new-" + std::to_string(getpid());
    w.file = Id(H5Fcreate(building.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl.get()), H5Fclose);
    if (!w.file.ok()) {
        const int error = errno;
        return w.Fail(reason, error != 0 ? std::strerror(error) : "HDF5 could not create the file");
    }
    w.lockFd = open(building.c_str(), O_RDWR | O_CLOEXEC);
    if (w.lockFd < 0 || !log_hdf5::HoldWriterLock(w.lockFd)) {
        const std::string why = std::strerror(errno);
        w.Close();
        unlink(building.c_str());
        return w.Fail(reason, "can't hold the file for writing: " + why);
    }

    Builder b;
    const hid_t root = w.file.get();
    b.TextAttribute(root, "format", kLogFormat);
    b.IntAttribute(root, "format_version", kLogFormatVersion);
    b.TextAttribute(root, "program_version", QEL_PROGRAM_VERSION);
    const long long startedSeconds = layout.startedNs / 1000000000LL;
    b.TextAttribute(root, "created", IsoTimeUtc(startedSeconds));
    Id group = b.Group(root, "log");
    const hid_t g = group.get();
    b.TextAttribute(g, "started", IsoTimeUtc(startedSeconds));
    b.DoubleAttribute(g, "started_unix", static_cast<double>(layout.startedNs) * 1e-9);
    b.TextAttribute(g, "port", layout.port);
    b.IntAttribute(g, "rate", layout.rate);
    b.IntAttribute(g, "samples_per_block", layout.samplesPerBlock);
    b.IntAttribute(g, "input1", layout.input1);
    b.IntAttribute(g, "input2", layout.input2);
    b.TextAttribute(g, "window", layout.window);
    b.DoubleAttribute(g, "every", layout.every);
    b.DoubleAttribute(g, "duration", layout.duration);
    b.IntAttribute(g, "blocks", layout.blocks);
    b.IntAttribute(g, "keep_blocks", layout.keepBlocks);
    b.DoubleAttribute(g, "band_low", layout.bandLow);
    b.DoubleAttribute(g, "band_high", layout.bandHigh);
    b.TextAttribute(g, "measures", Join(layout.measures));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const long long none = -1;
    w.time = b.Rows(g, "time", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &nan, 0, "s");
    w.block = b.Rows(g, "block", H5T_STD_I64LE, H5T_NATIVE_LLONG, &none, 0, nullptr);
    w.gap = b.Rows(g, "gap", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &nan, 0, "s");
    const bool keep = layout.keepBlocks > 0;
    w.columns = keep ? static_cast<hsize_t>(layout.samplesPerBlock) : 0;
    if (keep) w.kept = b.Rows(g, "kept", H5T_STD_I64LE, H5T_NATIVE_LLONG, &none, 0, nullptr);
    for (int channel = 1; channel <= 2; ++channel) {
        if ((channel == 1 ? layout.input1 : layout.input2) == 0) continue;
        Id group = b.Group(g, channel == 1 ? "channel1" : "channel2");
        auto& sets = channel == 1 ? w.channel1 : w.channel2;
        for (const auto& m : layout.measures)
            sets.push_back(b.Rows(group.get(), m.name.c_str(), H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &nan, 0,
                                  m.units.c_str()));
        if (keep)
            (channel == 1 ? w.samples1 : w.samples2) =
                b.Rows(group.get(), "blocks", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &nan, w.columns, "V");
    }
    Id events = b.Group(g, "events");
    w.eventTime = b.Rows(events.get(), "time", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &nan, 0, "s");
    w.textType = TextType();
    const char emptyText[kLogEventTextBytes] = {};
    if (b.ok && w.textType.ok())
        w.eventText = b.Rows(events.get(), "text", w.textType.get(), w.textType.get(), emptyText, 0, nullptr);
    else
        b.ok = false;
    group.Reset();
    events.Reset();
    if (!b.ok) {
        w.Close();
        unlink(building.c_str());
        return w.Fail(reason, "HDF5 could not lay out the log");
    }
    // From here on readers may open the file while it grows, and it stays consistent on disk.
    if (H5Fstart_swmr_write(w.file.get()) < 0 || !w.Durable(reason) || rename(building.c_str(), path.c_str()) != 0) {
        const std::string why = errno != 0 ? std::strerror(errno) : "HDF5 could not start appending";
        w.Close();
        unlink(building.c_str());
        return w.Fail(reason, reason.empty() ? why : reason);
    }
    return true;
}

bool LogWriter::Append(const LogRow& row, std::string& reason) {
    Impl& w = *m_impl;
    if (!w.file.ok()) return w.Fail(reason, "the log is not open");
    const hsize_t r = w.rows;
    bool ok = AppendAt(w.time.get(), r, 0, H5T_NATIVE_DOUBLE, &row.time) &&
              AppendAt(w.gap.get(), r, 0, H5T_NATIVE_DOUBLE, &row.gap);
    for (std::size_t i = 0; ok && i < w.channel1.size(); ++i)
        ok = row.channel1 != nullptr && AppendAt(w.channel1[i].get(), r, 0, H5T_NATIVE_DOUBLE, &row.channel1[i]);
    for (std::size_t i = 0; ok && i < w.channel2.size(); ++i)
        ok = row.channel2 != nullptr && AppendAt(w.channel2[i].get(), r, 0, H5T_NATIVE_DOUBLE, &row.channel2[i]);
    const bool keepThis = w.columns > 0 && (row.samples1 != nullptr || row.samples2 != nullptr);
    if (ok && keepThis) {
        if (w.samples1.ok()) ok = row.samples1 != nullptr && AppendAt(w.samples1.get(), w.keptRows, w.columns, H5T_NATIVE_DOUBLE, row.samples1);
        if (ok && w.samples2.ok()) ok = row.samples2 != nullptr && AppendAt(w.samples2.get(), w.keptRows, w.columns, H5T_NATIVE_DOUBLE, row.samples2);
        if (ok) ok = AppendAt(w.kept.get(), w.keptRows, 0, H5T_NATIVE_LLONG, &row.block);
    }
    if (!ok) return w.Fail(reason, "HDF5 could not append the row");
    if (H5Fflush(w.file.get(), H5F_SCOPE_LOCAL) < 0) return w.Fail(reason, "HDF5 could not write the log");
    // The commit mark last: a reader trusts no more rows than `block` holds.
    if (!AppendAt(w.block.get(), r, 0, H5T_NATIVE_LLONG, &row.block))
        return w.Fail(reason, "HDF5 could not append the row");
    if (!w.Durable(reason)) return false;
    ++w.rows;
    if (keepThis) ++w.keptRows;
    return true;
}

bool LogWriter::AddEvent(const LogEvent& event, std::string& reason) {
    Impl& w = *m_impl;
    if (!w.file.ok()) return w.Fail(reason, "the log is not open");
    char text[kLogEventTextBytes] = {};
    std::size_t n = std::min<std::size_t>(event.text.size(), kLogEventTextBytes - 1);
    // Never cut a UTF-8 sequence in half.
    while (n > 0 && n < event.text.size() && (static_cast<unsigned char>(event.text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(text, event.text.data(), n);
    // The text first, the time last: a reader counts the events by their time.
    if (!AppendAt(w.eventText.get(), w.events, 0, w.textType.get(), text) ||
        H5Fflush(w.file.get(), H5F_SCOPE_LOCAL) < 0 ||
        !AppendAt(w.eventTime.get(), w.events, 0, H5T_NATIVE_DOUBLE, &event.time))
        return w.Fail(reason, "HDF5 could not append the event");
    if (!w.Durable(reason)) return false;
    ++w.events;
    return true;
}
