// Reading log files, with the repair of a log whose writer ended without closing it.
//
// The same rules as for measurement files: only regular files, HDF5 signature first, hard
// links only, no external storage or virtual datasets, every size checked against the file's
// size before anything is allocated, HDF5 reading the file read-only itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "storage/hdf5_handle.h"
#include "storage/isolated_read.h"
#include "storage/log_file.h"
#include "storage/log_hdf5.h"

using log_hdf5::Id;

namespace {

using h5::kSignature;

// Superblock versions 2 and 3 (the 1.10 format a log is written in): signature, version,
// sizes of offsets and lengths, status flags, then base, extension, end-of-file and root
// addresses of 8 bytes each, then a checksum.
constexpr int kSuperblockBytes = 48;
// Offsets into the superblock's raw bytes. The signature fills bytes 0 to 7, so the version is at
// 8, the two sizes at 9 and 10 and the flags at 11. The 8-byte addresses start at 12, which puts
// the base at 12, the extension at 20, the end of file at 28, the root at 36 and the checksum at
// 44, 48 bytes together.
constexpr int kVersionAt = 8;
constexpr int kOffsetSizeAt = 9;
constexpr int kFlagsAt = 11;
constexpr int kBaseAt = 12;
constexpr int kEndAt = 28;

// Folds the bytes from the highest down, so p[0] ends up lowest whatever the host's byte order: 00
// 01 followed by six zero bytes gives 256. The caller must have 8 readable bytes at p.
unsigned long long Little(const unsigned char* p) {
    unsigned long long v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// What Examine learns from the raw bytes before HDF5 touches the file. The defaults stand for
// whatever could not be read; `end` stays 0 when the superblock is not of the expected kind, which
// is why users take the larger of `size` and `end`.
struct FileFacts {
    bool hdf5 = false;
    bool live = false;
    bool openByWriter = false;   // the superblock still says a writer has it
    unsigned long long end = 0;  // where the superblock says the file ends
    off_t size = 0;
};

// Checked access to one open file, with the failure text kept in `reason`. Set `fileSize` before
// calling Shape or Column: at 0 they refuse every dataset that has rows. Text and Number do not
// use it.
class Reader {
public:
    std::string reason;
    off_t fileSize = 0;

    // The first reason wins, so the specific message of an inner check survives when an outer
    // caller fails as well. Returning false lets a check end with `return Fail(...)`.
    bool Fail(const std::string& why) {
        if (reason.empty()) reason = why;
        return false;
    }

    // Accepts both ways HDF5 stores a string, variable-length and fixed-length, as long as the
    // attribute holds exactly one. `value` is assigned after a successful read, so a failure
    // leaves it as it was.
    bool Text(hid_t loc, const char* name, std::string& value) {
        if (H5Aexists(loc, name) <= 0) return Fail(std::string("the attribute ") + name + " is missing");
        Id attr(H5Aopen(loc, name, H5P_DEFAULT), H5Aclose);
        Id type(attr.ok() ? H5Aget_type(attr.get()) : -1, H5Tclose);
        if (!type.ok() || H5Tget_class(type.get()) != H5T_STRING)
            return Fail(std::string(name) + " is not a text");
        Id space(H5Aget_space(attr.get()), H5Sclose);
        if (H5Sget_simple_extent_npoints(space.get()) != 1)
            return Fail(std::string(name) + " is not one text");
        // For a variable-length string HDF5 allocates the text itself and hands back a pointer,
        // which has to go back through H5free_memory. The memory type takes over the file's
        // character set because HDF5 does not convert between ASCII and UTF-8 strings.
        if (H5Tis_variable_str(type.get()) > 0) {
            Id memory(H5Tcopy(H5T_C_S1), H5Tclose);
            H5Tset_size(memory.get(), H5T_VARIABLE);
            H5Tset_cset(memory.get(), H5Tget_cset(type.get()));
            char* text = nullptr;
            if (H5Aread(attr.get(), memory.get(), &text) < 0 || text == nullptr)
                return Fail(std::string(name) + " cannot be read");
            value = text;
            H5free_memory(text);
            return true;
        }
        // A fixed-length string comes with its padding. The size is bounded before the buffer is
        // allocated, and the text ends at the first NUL; one that fills its whole width has no NUL
        // and is taken entire.
        const std::size_t size = H5Tget_size(type.get());
        if (size == 0 || size > 65536) return Fail(std::string(name) + " is too long");
        std::string buffer(size, '\0');
        if (H5Aread(attr.get(), type.get(), buffer.data()) < 0)
            return Fail(std::string(name) + " cannot be read");
        value = buffer.substr(0, buffer.find('\0'));
        return true;
    }

    // Reads through a double, so HDF5 converts from whatever integer or float type the file has.
    // Integers are exact up to 2^53, and a cast to an integer T drops a fraction (2.7 becomes 2).
    // NaN and infinity are refused before the cast.
    template <typename T>
    bool Number(hid_t loc, const char* name, T& value) {
        if (H5Aexists(loc, name) <= 0) return Fail(std::string("the attribute ") + name + " is missing");
        Id attr(H5Aopen(loc, name, H5P_DEFAULT), H5Aclose);
        Id type(attr.ok() ? H5Aget_type(attr.get()) : -1, H5Tclose);
        Id space(attr.ok() ? H5Aget_space(attr.get()) : -1, H5Sclose);
        if (!type.ok() || !space.ok() || H5Sget_simple_extent_npoints(space.get()) != 1)
            return Fail(std::string(name) + " is not a number");
        const H5T_class_t kind = H5Tget_class(type.get());
        if (kind != H5T_INTEGER && kind != H5T_FLOAT) return Fail(std::string(name) + " is not a number");
        double v = 0;
        if (H5Aread(attr.get(), H5T_NATIVE_DOUBLE, &v) < 0 || !std::isfinite(v))
            return Fail(std::string(name) + " cannot be read");
        value = static_cast<T>(v);
        return true;
    }

    // Opens a dataset by a hard link of this name, stored in the file itself.
    Id Open(hid_t loc, const char* name) {
        // The link is examined before H5Dopen2, because opening by name would follow a soft or
        // external link, possibly into another file.
        H5L_info_t link{};
        if (H5Lexists(loc, name, H5P_DEFAULT) <= 0) {
            Fail(std::string("the dataset ") + name + " is missing");
            return {};
        }
        if (H5Lget_info(loc, name, &link, H5P_DEFAULT) < 0 || link.type != H5L_TYPE_HARD) {
            Fail(std::string(name) + " is not stored in the file itself");
            return {};
        }
        Id set(H5Dopen2(loc, name, H5P_DEFAULT), H5Dclose);
        if (!set.ok()) {
            Fail(std::string(name) + " is not a dataset");
            return {};
        }
        // The creation properties tell where the data live. They can be asked for once the dataset
        // is open, and this happens before any of its values are read.
        Id dcpl(H5Dget_create_plist(set.get()), H5Pclose);
        if (!dcpl.ok() || H5Pget_external_count(dcpl.get()) != 0 ||
            H5Pget_layout(dcpl.get()) == H5D_VIRTUAL) {
            Fail(std::string(name) + " keeps its data outside the file");
            return {};
        }
        return set;
    }

    // Rows (and columns) of a dataset of rank 1 (or 2), within what the file can hold.
    bool Shape(hid_t set, const char* name, int rank, hsize_t& rows, hsize_t* columns = nullptr) {
        // The rank is compared before the dimensions are fetched: H5Sget_simple_extent_dims writes
        // one entry per dimension and `dims` has room for two.
        Id space(H5Dget_space(set), H5Sclose);
        hsize_t dims[2] = {0, 0};
        if (!space.ok() || H5Sget_simple_extent_ndims(space.get()) != rank ||
            H5Sget_simple_extent_dims(space.get(), dims, nullptr) < 0)
            return Fail(std::string(name) + " has the wrong shape");
        // A width of 0 counts as 1 to keep the division below defined. The bound divides the
        // file's size instead of multiplying the dimensions, which could overflow: with 80000
        // bytes and 1000 columns, at most 80000 / 8 / 1000 = 10 rows pass.
        const hsize_t width = rank == 2 ? std::max<hsize_t>(dims[1], 1) : 1;
        // Unwritten chunks read as fill values, so a grown dataset may claim more rows than
        // it stores; still no row of a log can take less than its 8 bytes per value on disk
        // once written, so the file's size bounds what is worth reading.
        if (dims[0] > static_cast<hsize_t>(fileSize) / 8 / width)
            return Fail(std::string(name) + " is larger than the file");
        rows = dims[0];
        if (columns != nullptr) *columns = rank == 2 ? dims[1] : 0;
        return true;
    }

    // Loads a whole one-dimensional dataset. Only the type class is compared; HDF5 converts width
    // and byte order into `memType`, which must describe T exactly because HDF5 fills `out` by it.
    // Shape comes before the allocation, so a claimed length beyond the file's bound never reaches
    // assign.
    template <typename T>
    bool Column(hid_t loc, const char* name, hid_t memType, H5T_class_t kind, std::vector<T>& out) {
        Id set = Open(loc, name);
        if (!set.ok()) return false;
        Id type(H5Dget_type(set.get()), H5Tclose);
        if (!type.ok() || H5Tget_class(type.get()) != kind)
            return Fail(std::string(name) + " holds the wrong type");
        hsize_t rows = 0;
        if (!Shape(set.get(), name, 1, rows)) return false;
        out.assign(rows, T{});
        // An empty dataset counts as success without a read, as data() of an empty vector may be
        // null.
        if (rows > 0 && H5Dread(set.get(), memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, out.data()) < 0)
            return Fail(std::string(name) + " cannot be read");
        return true;
    }

    // A missing `units` attribute is accepted and leaves `units` unchanged; one that exists but
    // cannot be read is a failure.
    bool Units(hid_t set, std::string& units) {
        return H5Aexists(set, "units") <= 0 || Text(set, "units", units);
    }
};

// Empty text gives no parts, while a stray comma gives an empty one: "rms," becomes "rms" and "".
// The `<=` in the loop lets that last empty part through, so that PlainName can refuse it instead
// of it vanishing silently.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

// Measure names become dataset names: plain words only.
bool PlainName(const std::string& name) {
    // "blocks" is reserved for the kept samples, which sit in the same channel group as the
    // measures. The character set also keeps out '/', which HDF5 would take as a path into another
    // group.
    if (name.empty() || name.size() > 64 || name == "blocks") return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// Works with fstat and pread alone, so the decision whether to repair, and how to open, is made
// before the HDF5 library parses anything. An early return leaves the remaining facts at their
// defaults.
FileFacts Examine(int fd) {
    FileFacts facts;
    struct stat node {};
    if (fstat(fd, &node) != 0) return facts;
    facts.size = node.st_size;
    unsigned char sb[kSuperblockBytes] = {};
    // Fewer bytes than the signature cannot be HDF5. A file longer than that but shorter than a
    // superblock leaves zeros in the rest of `sb`; the size test below keeps those from being
    // interpreted.
    if (pread(fd, sb, sizeof sb, 0) < static_cast<ssize_t>(sizeof kSignature)) return facts;
    facts.hdf5 = std::memcmp(sb, kSignature, sizeof kSignature) == 0;
    facts.live = log_hdf5::WriterHoldsLock(fd);
    // Older superblock versions place their fields differently, so flags and addresses are taken
    // only from version 2 on and with 8-byte offsets. Other HDF5 files keep openByWriter false and
    // are therefore never repaired.
    if (facts.hdf5 && node.st_size >= kSuperblockBytes && sb[kVersionAt] >= 2 && sb[kOffsetSizeAt] == 8) {
        facts.openByWriter = sb[kFlagsAt] != 0;
        // The end address in the superblock counts from the base address, so the sum is the
        // position in the file.
        facts.end = Little(sb + kBaseAt) + Little(sb + kEndAt);
    }
    return facts;
}

// The rows complete in every row dataset: `block` is the commit mark (log_writer.cpp).
struct Counts {
    // Rows, kept blocks and events grow at different rates, so each has its own count of complete
    // entries.
    hsize_t rows = 0;
    hsize_t kept = 0;
    hsize_t events = 0;
};

// Finds how far the log can be trusted to be complete without changing it: first the rows, then
// the kept blocks that belong to those rows, then the events. Repair cuts the datasets to these
// counts, and OpenHere trims its vectors to them, so both agree on where the log ends.
bool Lengths(Reader& r, hid_t g, const std::vector<std::string>& measures, bool ch1, bool ch2, Counts& c,
             std::vector<long long>* blockOut = nullptr) {
    std::vector<long long> block;
    if (!r.Column(g, "block", H5T_NATIVE_LLONG, H5T_INTEGER, block)) return false;
    // Trailing negative indices are rows that were never committed. With block = 0, 1, 2, -1 the
    // count starts at 3; if a measure holds just 2 rows, `shorter` lowers it to 2.
    hsize_t rows = block.size();
    while (rows > 0 && block[rows - 1] < 0) --rows;
    // Lowers `rows` to the length of one more dataset. Only the shape is read here, not the
    // values. A dataset that is missing or malformed fails the whole count instead of counting as
    // empty.
    auto shorter = [&](hid_t loc, const char* name) {
        Id set = r.Open(loc, name);
        hsize_t n = 0;
        if (!set.ok() || !r.Shape(set.get(), name, 1, n)) return false;
        rows = std::min(rows, n);
        return true;
    };
    if (!shorter(g, "time") || !shorter(g, "gap")) return false;
    for (int channel = 1; channel <= 2; ++channel) {
        if (!(channel == 1 ? ch1 : ch2)) continue;
        Id group(H5Gopen2(g, channel == 1 ? "channel1" : "channel2", H5P_DEFAULT), H5Gclose);
        if (!group.ok())
            return r.Fail(std::string("the group channel") + char('0' + channel) + " is missing");
        for (const auto& m : measures)
            if (!shorter(group.get(), m.c_str())) return false;
    }
    c.rows = rows;
    // A log without `kept` has c.kept at 0 and needs no `blocks` datasets; with it, each measured
    // channel must have one.
    if (H5Lexists(g, "kept", H5P_DEFAULT) > 0) {
        std::vector<long long> kept;
        if (!r.Column(g, "kept", H5T_NATIVE_LLONG, H5T_INTEGER, kept)) return false;
        hsize_t n = kept.size();
        // A kept entry beyond the last complete row belongs to a row that is being dropped, so it
        // goes too. If the rows end at block 7 and kept is 0, 5, 10, two entries remain. Without
        // rows `last` is -1 and no entry remains.
        const long long last = rows > 0 ? block[rows - 1] : -1;
        while (n > 0 && (kept[n - 1] < 0 || kept[n - 1] > last)) --n;
        for (int channel = 1; channel <= 2; ++channel) {
            if (!(channel == 1 ? ch1 : ch2)) continue;
            Id group(H5Gopen2(g, channel == 1 ? "channel1" : "channel2", H5P_DEFAULT), H5Gclose);
            Id set = r.Open(group.get(), "blocks");
            hsize_t k = 0;
            if (!set.ok() || !r.Shape(set.get(), "blocks", 2, k)) return false;
            // A kept block counts only when each measured channel has stored its samples, hence
            // the smaller of the lengths.
            n = std::min(n, k);
        }
        c.kept = n;
    }
    Id events(H5Gopen2(g, "events", H5P_DEFAULT), H5Gclose);
    if (!events.ok()) return r.Fail("the group events is missing");
    std::vector<double> times;
    if (!r.Column(events.get(), "time", H5T_NATIVE_DOUBLE, H5T_FLOAT, times)) return false;
    // Trailing NaN times are taken as events that were not completed; the search stops at the
    // first real time from the end, so a NaN further up would stay. The text dataset may be
    // shorter still, so the smaller count holds.
    hsize_t e = times.size();
    while (e > 0 && std::isnan(times[e - 1])) --e;
    Id text = r.Open(events.get(), "text");
    hsize_t t = 0;
    if (!text.ok() || !r.Shape(text.get(), "text", 1, t)) return false;
    c.events = std::min(e, t);
    // Hands the column over, already cut to the final rows, so OpenHere need not read it a second
    // time. Repair passes no vector and takes the counts alone.
    if (blockOut != nullptr) {
        block.resize(rows);
        *blockOut = std::move(block);
    }
    return true;
}

// Reads the run's attributes and checks those that later code relies on. The chain stops at the
// first attribute that fails, and that one gives the reason. Units are left empty here because
// they are stored on the measure datasets; OpenHere fills them in.
bool ReadLayout(Reader& r, hid_t g, LogLayout& layout) {
    double started = 0;
    std::string measures;
    bool ok = r.Number(g, "started_unix", started) && r.Text(g, "port", layout.port) &&
              r.Number(g, "rate", layout.rate) && r.Number(g, "samples_per_block", layout.samplesPerBlock) &&
              r.Number(g, "input1", layout.input1) && r.Number(g, "input2", layout.input2) &&
              r.Text(g, "window", layout.window) && r.Number(g, "every", layout.every) &&
              r.Number(g, "duration", layout.duration) && r.Number(g, "blocks", layout.blocks) &&
              r.Number(g, "keep_blocks", layout.keepBlocks) && r.Number(g, "band_low", layout.bandLow) &&
              r.Number(g, "band_high", layout.bandHigh) && r.Text(g, "measures", measures);
    if (!ok) return false;
    // Seconds to nanoseconds, rounded: 1.5 becomes 1500000000. A double near 1.7e9 has steps of
    // about a quarter of a microsecond, so the last digits of the result carry no information.
    layout.startedNs = static_cast<long long>(std::llround(started * 1e9));
    if (layout.input1 < 0 || layout.input1 > 4 ||
        (layout.input2 != 0 && (layout.input2 < 5 || layout.input2 > 8)))
        return r.Fail("the inputs are out of range");
    if (layout.samplesPerBlock < 0 || layout.samplesPerBlock > (1 << 20))
        return r.Fail("samples_per_block is out of range");
    // The order of the names is kept, since channel1 and channel2 are indexed by the position in
    // this list. Every name passes PlainName before it is used to open a dataset.
    layout.measures.clear();
    for (const auto& name : Split(measures)) {
        if (!PlainName(name)) return r.Fail("the measure name \"" + name + "\" is not usable");
        layout.measures.push_back({name, ""});
    }
    return true;
}

// Clears HDF5's "open by a writer" mark of a log whose writer is gone and cuts every dataset
// to its complete rows, so that any HDF5 reader (h5py without SWMR, h5dump) opens it as it
// opens a closed file. Holds the writer's lock meanwhile, so no writer starts on it.
bool Repair(const std::string& path, const FileFacts& facts, std::string& reason) {
    // This descriptor holds the lock, extends the file and syncs it at the end; HDF5 opens the
    // file separately. A file without write permission fails here, before anything has changed,
    // and the caller then reads it in SWMR mode.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    // Closes the descriptor on every return path. It is declared before the HDF5 handles, and
    // locals are destroyed in reverse order, so the lock is given up after HDF5 has let go of the
    // file.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    // The lock comes before the first change to the file. If it is not granted, nothing has been
    // altered.
    if (!log_hdf5::HoldWriterLock(fd)) return false;
    // Space HDF5 had claimed but not yet written when the writer stopped: the file must reach
    // the end its superblock names, or HDF5 takes it for a truncated file.
    if (facts.end > static_cast<unsigned long long>(facts.size) && facts.end < (1ULL << 50) &&
        ftruncate(fd, static_cast<off_t>(facts.end)) != 0)
        return false;
    Id fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    // What h5clear --status does: the library's own switch to open a file despite the mark,
    // which it clears when the file is closed.
    hbool_t clear = true;
    if (!fapl.ok() || H5Pset(fapl.get(), "clear_status_flags", &clear) < 0) return false;
    Id file(H5Fopen(path.c_str(), H5F_ACC_RDWR, fapl.get()), H5Fclose);
    if (!file.ok()) return false;
    Reader r;
    // The file may just have been extended to `end`, so the bound for Shape is the larger of the
    // two sizes. Failure texts stay in this Reader, because the caller goes on to read the file in
    // SWMR mode when the repair does not succeed.
    r.fileSize = std::max<off_t>(facts.size, static_cast<off_t>(facts.end));
    Id g(H5Gopen2(file.get(), "log", H5P_DEFAULT), H5Gclose);
    if (!g.ok()) return false;
    LogLayout layout;
    if (!ReadLayout(r, g.get(), layout)) return false;
    std::vector<std::string> names;
    for (const auto& m : layout.measures) names.push_back(m.name);
    Counts c;
    if (!Lengths(r, g.get(), names, layout.input1 != 0, layout.input2 != 0, c)) return false;
    // Changes the first dimension and keeps the second, so `blocks` with 5 rows of 4096 samples
    // cut to 3 becomes 3 by 4096. The counts come from the shortest dataset, so this shortens a
    // dataset or leaves its length alone.
    auto cut = [&](hid_t loc, const char* name, hsize_t rows) {
        Id set(H5Dopen2(loc, name, H5P_DEFAULT), H5Dclose);
        Id space(set.ok() ? H5Dget_space(set.get()) : -1, H5Sclose);
        hsize_t dims[2] = {0, 0};
        if (!space.ok() || H5Sget_simple_extent_dims(space.get(), dims, nullptr) < 0) return false;
        dims[0] = rows;
        return H5Dset_extent(set.get(), dims) >= 0;
    };
    // All counts were settled before this first cut; counting after it would see datasets that are
    // already shortened. The `ok` chain stops cutting at the first failure.
    bool ok = cut(g.get(), "block", c.rows) && cut(g.get(), "time", c.rows) && cut(g.get(), "gap", c.rows);
    if (ok && H5Lexists(g.get(), "kept", H5P_DEFAULT) > 0) ok = cut(g.get(), "kept", c.kept);
    for (int channel = 1; ok && channel <= 2; ++channel) {
        if ((channel == 1 ? layout.input1 : layout.input2) == 0) continue;
        Id group(H5Gopen2(g.get(), channel == 1 ? "channel1" : "channel2", H5P_DEFAULT), H5Gclose);
        for (const auto& m : names) ok = ok && cut(group.get(), m.c_str(), c.rows);
        if (ok && H5Lexists(group.get(), "blocks", H5P_DEFAULT) > 0) ok = cut(group.get(), "blocks", c.kept);
    }
    Id events(H5Gopen2(g.get(), "events", H5P_DEFAULT), H5Gclose);
    ok = ok && cut(events.get(), "time", c.events) && cut(events.get(), "text", c.events);
    // By default HDF5 keeps a file open while an object in it is still open. The group handles
    // must go first, or resetting `file` would not really close it and the mark would stay set.
    g.Reset();
    events.Reset();
    if (!ok) return false;
    // Closing writes out the shortened datasets and the cleared mark. fsync must follow it to take
    // those writes to disk; it covers the file as a whole, so the separate descriptor serves.
    file.Reset();
    fsync(fd);
    reason.clear();
    return true;
}

// Opens the file for reading: in SWMR mode while a writer has it (or when it could not be
// repaired), as any closed file otherwise.
Id OpenForReading(const std::string& path, bool swmr) {
    // SWMR reading is what lets HDF5 open a file that still carries a SWMR writer's mark; a plain
    // read-only open is refused. The returned handle may be invalid, so callers test ok().
    const unsigned flags = H5F_ACC_RDONLY | (swmr ? H5F_ACC_SWMR_READ : 0u);
    return Id(H5Fopen(path.c_str(), flags, H5P_DEFAULT), H5Fclose);
}

// The facts travel with the handle because the callers need `size` and `end` for their own
// Reader's bound. They describe the file as it was before a repair.
struct Opened {
    Id file;
    FileFacts facts;
    bool recovered = false;
};

// Shared by OpenLogFile and ReadKeptBlock: checks, repairs when needed, opens.
LogOpenOutcome OpenChecked(const std::string& path, Opened& opened, std::string& reason) {
    log_hdf5::Quiet();
    // Only a regular file that starts as HDF5 can be a log; anything else (missing, a folder,
    // a FIFO, unreadable) is left to the measurement reader, whose messages say why.
    struct stat node {};
    if (stat(path.c_str(), &node) != 0 || !S_ISREG(node.st_mode)) {
        reason = path + ": not a log file";
        return LogOpenOutcome::NotALog;
    }
    // O_NONBLOCK matters if the path is replaced by a FIFO after the stat above: a blocking open
    // for reading would wait there for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = path + ": " + std::strerror(errno);
        return LogOpenOutcome::NotALog;
    }
    opened.facts = Examine(fd);
    close(fd);
    if (!opened.facts.hdf5) return LogOpenOutcome::NotALog;
    // Three cases: a live log opens in SWMR mode; one that is marked but has no writer is repaired
    // and opens plainly, or in SWMR mode if the repair fails; an unmarked file opens plainly.
    bool swmr = opened.facts.live;
    if (opened.facts.openByWriter && !opened.facts.live) {
        opened.recovered = Repair(path, opened.facts, reason);
        // A read-only file (or one that cannot be repaired) is still read, as a live one is.
        if (!opened.recovered) swmr = true;
    }
    opened.file = OpenForReading(path, swmr);
    // A plain open can still be refused, for example when a writer has started since the file was
    // examined, so SWMR mode gets one try before giving up.
    if (!opened.file.ok() && !swmr) opened.file = OpenForReading(path, true);
    if (!opened.file.ok()) {
        reason = path + ": HDF5 cannot open the file";
        return LogOpenOutcome::Failed;
    }
    // A missing, unreadable or different `format` means NotALog rather than Failed, which lets the
    // caller offer the file to another reader. `reason` is not filled in for that case.
    Reader r;
    std::string format;
    if (H5Aexists(opened.file.get(), "format") <= 0 || !r.Text(opened.file.get(), "format", format) ||
        format != kLogFormat)
        return LogOpenOutcome::NotALog;
    return LogOpenOutcome::Loaded;
}

// Builds the result in a local `c` and moves it out at the end, so a failure at any step leaves
// `contents` untouched. Lengths runs before the other columns are read, since its counts decide
// how much of each is kept.
LogOpenOutcome OpenHere(const std::string& path, LogContents& contents, std::string& reason) {
    Opened opened;
    const LogOpenOutcome outcome = OpenChecked(path, opened, reason);
    if (outcome != LogOpenOutcome::Loaded) return outcome;
    Reader r;
    r.fileSize = std::max<off_t>(opened.facts.size, static_cast<off_t>(opened.facts.end));
    auto fail = [&] {
        reason = path + ": " + r.reason;
        return LogOpenOutcome::Failed;
    };
    LogContents c;
    c.live = opened.facts.live;
    c.recovered = opened.recovered;
    const hid_t file = opened.file.get();
    int version = 0;
    if (!r.Number(file, "format_version", version)) return fail();
    // Equal and lower version numbers are accepted; a higher one is refused before the layout is
    // interpreted.
    if (version > kLogFormatVersion) {
        r.Fail("a log of format version " + std::to_string(version) + " needs a newer program");
        return fail();
    }
    if (H5Aexists(file, "program_version") > 0 && !r.Text(file, "program_version", c.programVersion))
        return fail();
    Id g(H5Gopen2(file, "log", H5P_DEFAULT), H5Gclose);
    if (!g.ok()) {
        r.Fail("the group log is missing");
        return fail();
    }
    if (!ReadLayout(r, g.get(), c.layout)) return fail();
    std::vector<std::string> names;
    for (const auto& m : c.layout.measures) names.push_back(m.name);
    const bool ch1 = c.layout.input1 != 0;
    const bool ch2 = c.layout.input2 != 0;
    Counts counts;
    if (!Lengths(r, g.get(), names, ch1, ch2, counts, &c.block)) return fail();
    if (!r.Column(g.get(), "time", H5T_NATIVE_DOUBLE, H5T_FLOAT, c.time) ||
        !r.Column(g.get(), "gap", H5T_NATIVE_DOUBLE, H5T_FLOAT, c.gap))
        return fail();
    // Lengths took the minimum over these columns, so the resize drops surplus rows at the end and
    // does not pad. Afterwards time, gap, block and the measures have equal lengths.
    c.time.resize(counts.rows);
    c.gap.resize(counts.rows);
    for (int channel = 1; channel <= 2; ++channel) {
        if (!(channel == 1 ? ch1 : ch2)) continue;
        Id group(H5Gopen2(g.get(), channel == 1 ? "channel1" : "channel2", H5P_DEFAULT), H5Gclose);
        auto& columns = channel == 1 ? c.channel1 : c.channel2;
        for (auto& m : c.layout.measures) {
            std::vector<double> values;
            if (!r.Column(group.get(), m.name.c_str(), H5T_NATIVE_DOUBLE, H5T_FLOAT, values)) return fail();
            values.resize(counts.rows);
            columns.push_back(std::move(values));
            // Column closes its own handle, so the dataset is opened again for its attribute.
            // There is one units text per measure for both channels; when both are measured, the
            // one read from channel2 replaces that from channel1.
            Id set(H5Dopen2(group.get(), m.name.c_str(), H5P_DEFAULT), H5Dclose);
            if (!r.Units(set.get(), m.units)) return fail();
        }
    }
    c.keptBlocks = static_cast<long long>(counts.kept);
    Id events(H5Gopen2(g.get(), "events", H5P_DEFAULT), H5Gclose);
    std::vector<double> times;
    if (!r.Column(events.get(), "time", H5T_NATIVE_DOUBLE, H5T_FLOAT, times)) return fail();
    Id text = r.Open(events.get(), "text");
    Id type(text.ok() ? H5Dget_type(text.get()) : -1, H5Tclose);
    if (!type.ok() || H5Tget_class(type.get()) != H5T_STRING || H5Tis_variable_str(type.get()) > 0 ||
        H5Tget_size(type.get()) == 0 || H5Tget_size(type.get()) > 4096) {
        r.Fail("events/text is not fixed-length text");
        return fail();
    }
    // The width comes from the file, not from kLogEventTextBytes, so logs with another text width
    // can be read too. The check above bounds it to 1..4096.
    const std::size_t width = H5Tget_size(type.get());
    hsize_t stored = 0;
    if (!r.Shape(text.get(), "text", 1, stored)) return fail();
    if (counts.events > 0) {
        // The read covers the entire dataset, so the buffer must hold all `stored` texts even when
        // fewer events are complete.
        std::string buffer(static_cast<std::size_t>(stored) * width, '\0');
        if (H5Dread(text.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer.data()) < 0) {
            r.Fail("events/text cannot be read");
            return fail();
        }
        for (hsize_t i = 0; i < counts.events; ++i) {
            // Texts lie end to end at a fixed width: at 256 bytes, event 2 starts at byte 512. The
            // text ends at its first NUL, or at the full width when there is none.
            std::string t = buffer.substr(static_cast<std::size_t>(i) * width, width);
            c.events.push_back({times[i], t.substr(0, t.find('\0'))});
        }
    }
    contents = std::move(c);
    return LogOpenOutcome::Loaded;
}

bool ReadKeptBlockHere(const std::string& path, int channel, long long index, std::vector<double>& samples,
                       std::string& reason) {
    Opened opened;
    const LogOpenOutcome outcome = OpenChecked(path, opened, reason);
    // OpenChecked can answer NotALog with an empty reason, and this function has just a bool to
    // return, so the text is supplied here.
    if (outcome == LogOpenOutcome::NotALog) reason = path + ": not a log";
    if (outcome != LogOpenOutcome::Loaded) return false;
    Reader r;
    r.fileSize = std::max<off_t>(opened.facts.size, static_cast<off_t>(opened.facts.end));
    Id g(H5Gopen2(opened.file.get(), "log", H5P_DEFAULT), H5Gclose);
    // Channel 2 selects channel2 and any other number channel1. A group that cannot be opened
    // leaves r.reason empty, which ends in the "no such kept block" message below.
    Id group(g.ok() ? H5Gopen2(g.get(), channel == 2 ? "channel2" : "channel1", H5P_DEFAULT) : -1, H5Gclose);
    Id set = group.ok() ? r.Open(group.get(), "blocks") : Id();
    hsize_t rows = 0;
    hsize_t columns = 0;
    if (!set.ok() || !r.Shape(set.get(), "blocks", 2, rows, &columns) || index < 0 ||
        static_cast<hsize_t>(index) >= rows) {
        reason = path + ": " + (r.reason.empty() ? "no such kept block" : r.reason);
        return false;
    }
    samples.assign(columns, 0.0);
    Id file(H5Dget_space(set.get()), H5Sclose);
    // Selects one row of the file: index 3 with 4096 columns starts at {3, 0} and spans {1, 4096}.
    // The memory space has that same shape, because HDF5 requires both selections to have equal
    // numbers of elements, and `samples` is sized to match.
    const hsize_t start[2] = {static_cast<hsize_t>(index), 0};
    const hsize_t count[2] = {1, columns};
    Id memory(H5Screate_simple(2, count, nullptr), H5Sclose);
    if (H5Sselect_hyperslab(file.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) < 0 ||
        H5Dread(set.get(), H5T_NATIVE_DOUBLE, memory.get(), file.get(), H5P_DEFAULT, samples.data()) < 0) {
        reason = path + ": the kept block cannot be read";
        return false;
    }
    return true;
}

// Room for what the child hands back: every column is read from the file, so a few times its
// size (reserved, committed only as written), and texts to spare.
std::size_t ResultBytes(const std::string& path) {
    // 16 MiB plus four times the file's size: a file of 1000000 bytes gives 16777216 + 4000000 =
    // 20777216. If stat fails, the fixed part alone is returned.
    struct stat st {};
    const std::size_t size = ::stat(path.c_str(), &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    return (16u << 20) + 4 * size;
}

// Writes the log as a plain sequence without field names, so the order is the format. TakeLog must
// read the same items in the same order and types; change the two together.
void PutLog(ResultWriter& out, const LogContents& c) {
    const LogLayout& l = c.layout;
    for (const std::string* s : {&l.port, &l.window, &c.programVersion}) out.Text(*s);
    for (const long long v : {static_cast<long long>(l.rate), static_cast<long long>(l.samplesPerBlock),
                              static_cast<long long>(l.input1), static_cast<long long>(l.input2), l.blocks,
                              static_cast<long long>(l.keepBlocks), l.startedNs, c.keptBlocks,
                              static_cast<long long>(c.live), static_cast<long long>(c.recovered)})
        out.Int(v);
    for (const double v : {l.every, l.duration, l.bandLow, l.bandHigh}) out.Double(v);
    out.Word(l.measures.size());
    for (const LogColumn& m : l.measures) {
        out.Text(m.name);
        out.Text(m.units);
    }
    out.Doubles(c.time);
    out.Word(c.block.size());
    for (const long long b : c.block) out.Int(b);
    out.Doubles(c.gap);
    // A channel that is off is written as a count of 0 columns, so the reader needs no separate
    // flag for it.
    for (const auto* channel : {&c.channel1, &c.channel2}) {
        out.Word(channel->size());
        for (const auto& column : *channel) out.Doubles(column);
    }
    out.Word(c.events.size());
    for (const LogEvent& e : c.events) {
        out.Double(e.time);
        out.Text(e.text);
    }
}

// The counterpart of PutLog, run in the parent on data from a process that may have gone wrong.
// Counts are therefore checked against each other before they are used, and false means the result
// is unusable; `c` may then be partly filled.
bool TakeLog(ResultReader& in, LogContents& c) {
    LogLayout& l = c.layout;
    for (std::string* s : {&l.port, &l.window, &c.programVersion}) *s = in.Text();
    // The integers are taken one group at a time because their types differ while the order must
    // match PutLog: four ints, then `blocks` as long long, then keepBlocks, startedNs and
    // keptBlocks, then the two flags as 0 or 1.
    for (int* v : {&l.rate, &l.samplesPerBlock, &l.input1, &l.input2}) *v = static_cast<int>(in.Int());
    l.blocks = in.Int();
    l.keepBlocks = static_cast<int>(in.Int());
    l.startedNs = in.Int();
    c.keptBlocks = in.Int();
    c.live = in.Int() != 0;
    c.recovered = in.Int() != 0;
    for (double* v : {&l.every, &l.duration, &l.bandLow, &l.bandHigh}) *v = in.Double();
    // The lists grow item by item and stop when the result runs out; the arrays are checked
    // against what is left before they are allocated (ResultReader).
    const std::uint64_t measures = in.Word();
    for (std::uint64_t i = 0; i < measures && in.ok(); ++i) {
        LogColumn m;
        m.name = in.Text();
        m.units = in.Text();
        l.measures.push_back(std::move(m));
    }
    c.time = in.Doubles();
    const std::uint64_t blocks = in.Word();
    // The count must equal the length of the time column, which has already arrived, before resize
    // allocates by it. A corrupt count thus cannot demand memory out of proportion.
    if (!in.ok() || blocks != c.time.size()) return false;
    c.block.resize(blocks);
    for (long long& b : c.block) b = in.Int();
    c.gap = in.Doubles();
    for (auto* channel : {&c.channel1, &c.channel2}) {
        const std::uint64_t columns = in.Word();
        // A channel has either no columns or one per measure; code that indexes columns by measure
        // depends on this.
        if (!in.ok() || (columns != 0 && columns != measures)) return false;
        for (std::uint64_t i = 0; i < columns && in.ok(); ++i) channel->push_back(in.Doubles());
    }
    const std::uint64_t events = in.Word();
    for (std::uint64_t i = 0; i < events && in.ok(); ++i) {
        LogEvent e;
        e.time = in.Double();
        e.text = in.Text();
        c.events.push_back(std::move(e));
    }
    if (!in.ok()) return false;
    // Every column as long as the time column, as the reader left them.
    if (c.gap.size() != c.time.size()) return false;
    for (const auto* channel : {&c.channel1, &c.channel2})
        for (const auto& column : *channel)
            if (column.size() != c.time.size()) return false;
    return true;
}

}  // namespace

// The HDF5 library reads (and, for a log left open by a writer that died, repairs) the file in
// a child process: a damaged or crafted file may crash or hang it, and must end neither the
// program nor qel-cli.
LogOpenOutcome OpenLogFile(const std::string& path, LogContents& contents, std::string& reason) {
    // The first lambda runs in the child, so what it assigns does not reach these variables;
    // results cross through ResultWriter alone. The second lambda runs in the parent and fills
    // them from the ResultReader.
    LogOpenOutcome outcome = LogOpenOutcome::Failed;
    LogContents read;
    std::string why;
    const bool childRan = ReadInChild(
        ResultBytes(path),
        [&](ResultWriter& out) {
            LogContents c;
            std::string r;
            const LogOpenOutcome o = OpenHere(path, c, r);
            // The outcome and the reason go first, for every outcome; the log follows only after
            // Loaded, and the reading side branches on the same value.
            out.Word(static_cast<std::uint64_t>(o));
            out.Text(r);
            if (o == LogOpenOutcome::Loaded) PutLog(out, c);
        },
        [&](ResultReader& in) {
            const std::uint64_t o = in.Word();
            why = in.Text();
            // The number is checked against the last enumerator before the cast. With NotALog 0,
            // Loaded 1 and Failed 2, a 3 is rejected. A new outcome must be placed before Failed
            // or this bound changed.
            if (!in.ok() || o > static_cast<std::uint64_t>(LogOpenOutcome::Failed)) return false;
            outcome = static_cast<LogOpenOutcome>(o);
            return outcome != LogOpenOutcome::Loaded || TakeLog(in, read);
        },
        why);
    // Here `why` describes trouble with the child and gets the path in front. Reasons written by
    // the child's own code already start with the path, so they are passed on below as they are.
    if (!childRan) {
        reason = path + ": " + why;
        return LogOpenOutcome::Failed;
    }
    if (outcome == LogOpenOutcome::Loaded)
        contents = std::move(read);
    else
        reason = why;
    return outcome;
}

bool ReadKeptBlock(const std::string& path, int channel, long long index, std::vector<double>& samples,
                   std::string& reason) {
    // `read` receives the samples first, and the caller's vector is replaced at the very end, so
    // it keeps its content on every failure.
    bool ok = false;
    std::vector<double> read;
    std::string why;
    const bool childRan = ReadInChild(
        ResultBytes(path),
        [&](ResultWriter& out) {
            std::vector<double> s;
            std::string r;
            const bool done = ReadKeptBlockHere(path, channel, index, s, r);
            // The sequence is a status of 1 or 0, the reason, and the samples after a 1 only. The
            // reading lambda below follows the same order.
            out.Word(done ? 1 : 0);
            out.Text(r);
            if (done) out.Doubles(s);
        },
        [&](ResultReader& in) {
            ok = in.Word() == 1;
            why = in.Text();
            if (ok) read = in.Doubles();
            return in.ok();
        },
        why);
    // Covers both kinds of failure: a child that ran and reported its own reason, path included,
    // and a child run that failed, where the path is added here.
    if (!childRan || !ok) {
        reason = childRan ? why : path + ": " + why;
        return false;
    }
    samples = std::move(read);
    return true;
}
