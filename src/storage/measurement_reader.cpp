/*
 * Reads one HDF5 measurement image and reports where its numbers are, refusing it with a reason at
 * the first check that fails. ReadMeasurementImage opens the bytes and Decode walks them through a
 * Reader: format and version first, then the run settings, then the dataset table, because each
 * step bounds the next. Plain contiguous arrays are only located in the image, while chunked and
 * compact ones are decoded into fixed slots of the caller's area. StoreResult and LoadResult carry
 * the outcome, settings and places through a flat header, and must agree on the order of its
 * fields.
 */
#include "storage/measurement_reader.h"

#include <hdf5.h>
#include <hdf5_hl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "analysis/window.h"
#include "engine/measurement_record.h"
#include "engine/spectrum_averaging.h"
#include "storage/chunk_filters.h"
#include "storage/hdf5_handle.h"
#include "storage/reader_process.h"

namespace {

using h5::Id;

// Longest text attribute taken: a port name or a version is a few dozen characters.
constexpr std::size_t kMaxText = 4096;

// ---- the reader ------------------------------------------------------------------------------

// External links are never followed: a measurement is read from its own file alone.
herr_t RefuseExternalLink(const char*, const char*, const char*, const char*, unsigned*, hid_t, void*) {
    // A negative return makes HDF5 give up the traversal before it opens the target file, so the
    // lookup fails like one of a broken link.
    return -1;
}

// Checks and reads single items of an open file. Each method returns false (OpenGroup -1) once
// `reason` is set, so Decode can chain calls with && and report the first failure. It borrows the
// file handle: closing it is left to ReadMeasurementImage.
class Reader {
public:
    std::string reason;

    Reader(hid_t file, std::size_t fileSize) : m_file(file), m_size(fileSize) {
        H5Pset_elink_cb(m_dapl.get(), &RefuseExternalLink, nullptr);
        H5Pset_elink_cb(m_lapl.get(), &RefuseExternalLink, nullptr);
        // Bounds how many soft or user-defined links HDF5 may pass through in one lookup, so that
        // links leading to each other cannot keep it going. OwnLink refuses such links by their
        // type as well.
        H5Pset_nlinks(m_lapl.get(), 4);
        H5Pset_nlinks(m_dapl.get(), 4);
    }

    // The first reason stays: a caller that fails because an inner call failed cannot cover the
    // more exact text. Returning false lets checks end in `return Fail(...)`.
    bool Fail(const std::string& why) {
        if (reason.empty()) reason = why;
        return false;
    }

    // `value` is written only on success. `where` is just a prefix for the reasons ("/" or
    // "run/"); the lookup itself uses `loc` and `name`.
    bool IntAttribute(hid_t loc, const char* where, const char* name, int& value) {
        if (H5Aexists(loc, name) <= 0) return Fail(Missing(where, name));
        Id attr(H5Aopen(loc, name, H5P_DEFAULT), H5Aclose);
        Id type(attr.ok() ? H5Aget_type(attr.get()) : -1, H5Tclose);
        if (!type.ok() || H5Tget_class(type.get()) != H5T_INTEGER || H5Tget_size(type.get()) > 8 ||
            !Single(attr.get()))
            return Fail(Named(where, name) + " is not a whole number");
        // Integers of any width up to 8 bytes and either sign are taken, as other tools may not
        // write 32-bit ones. HDF5 converts to long long, clamping an unsigned value that does not
        // fit, so the range check catches that one too.
        long long wide = 0;
        if (H5Aread(attr.get(), H5T_NATIVE_LLONG, &wide) < 0) return Fail(Unreadable(where, name));
        if (wide < INT32_MIN || wide > INT32_MAX) return Fail(Named(where, name) + " is out of range");
        value = static_cast<int>(wide);
        return true;
    }

    bool TextAttribute(hid_t loc, const char* where, const char* name, std::string& value) {
        if (H5Aexists(loc, name) <= 0) return Fail(Missing(where, name));
        Id attr(H5Aopen(loc, name, H5P_DEFAULT), H5Aclose);
        Id type(attr.ok() ? H5Aget_type(attr.get()) : -1, H5Tclose);
        if (!type.ok() || H5Tget_class(type.get()) != H5T_STRING || !Single(attr.get()))
            return Fail(Named(where, name) + " is not a text");
        const htri_t variable = H5Tis_variable_str(type.get());
        if (variable < 0) return Fail(Unreadable(where, name));
        if (variable > 0) {
            // HDF5 does not convert between character sets, so the type in memory takes the set of
            // the type in the file; otherwise a text marked ASCII or one marked UTF-8 would not be
            // read.
            Id memory(H5Tcopy(H5T_C_S1), H5Tclose);
            H5Tset_size(memory.get(), H5T_VARIABLE);
            H5Tset_cset(memory.get(), H5Tget_cset(type.get()));
            char* text = nullptr;
            if (H5Aread(attr.get(), memory.get(), &text) < 0) return Fail(Unreadable(where, name));
            // HDF5 allocated this string, so each path from here hands it back with H5free_memory.
            // A null pointer is how an empty variable-length text can arrive, and it counts as "".
            const std::size_t length = text != nullptr ? std::strlen(text) : 0;
            if (length > kMaxText) {
                H5free_memory(text);
                return Fail(Named(where, name) + " is too long");
            }
            value.assign(text != nullptr ? text : "", length);
            H5free_memory(text);
            return true;
        }
        // Fixed-length texts, as some tools write them: NUL-padded or space-padded.
        const std::size_t size = H5Tget_size(type.get());
        if (size > kMaxText) return Fail(Named(where, name) + " is too long");
        // One byte more than the text, left at NUL, so that strlen below stops even when the text
        // fills its whole field. An 8-byte field holding "COM3" and four spaces comes out as
        // "COM3".
        std::string buffer(size + 1, '\0');
        if (size > 0 && H5Aread(attr.get(), type.get(), buffer.data()) < 0)
            return Fail(Unreadable(where, name));
        buffer.resize(std::strlen(buffer.c_str()));
        while (!buffer.empty() && buffer.back() == ' ') buffer.pop_back();
        value = buffer;
        return true;
    }

    // An empty text is accepted and gives 0, the time that is not known; a missing attribute still
    // fails.
    bool Time(hid_t loc, const char* where, const char* name, long long& value) {
        std::string text;
        if (!TextAttribute(loc, where, name, text)) return false;
        if (!ParseIsoTimeUtc(text, value))
            return Fail(Named(where, name) + " \"" + text + "\" is not an ISO 8601 time");
        return true;
    }

    // A link of `loc` that must lead to an object inside this file.
    bool OwnLink(hid_t loc, const char* name, const std::string& path, const char* kind) {
        if (H5Lexists(loc, name, m_lapl.get()) <= 0)
            return Fail("the " + std::string(kind) + " " + path + " is missing");
        // Looks at the link itself without following it, which is why this runs before the object
        // is opened. Only a hard link passes: a soft link could name any path, and an external one
        // another file.
        H5L_info_t link{};
        if (H5Lget_info(loc, name, &link, m_lapl.get()) < 0)
            return Fail("the file is damaged: " + path + " cannot be read");
        if (link.type == H5L_TYPE_EXTERNAL) return Fail(path + " refers to another file");
        if (link.type != H5L_TYPE_HARD) return Fail(path + " is a link, not the " + kind + " itself");
        return true;
    }

    // The caller owns the group returned and must close it. On -1 the reason is already set.
    hid_t OpenGroup(const char* name) {
        if (!OwnLink(m_file, name, name, "group")) return -1;
        const hid_t group = H5Gopen2(m_file, name, m_lapl.get());
        if (group < 0) Fail(std::string(name) + " is not a group");
        return group;
    }

    // Checks one dataset whole, and says where its numbers are or decodes them into `slot`.
    bool Dataset(hid_t loc, const MeasurementDataset& set, std::size_t expected, std::uint8_t* slot,
                 DatasetPlace& place) {
        // The order of the checks matters: link, storage, type, shape and size are all settled
        // from the dataset's description before any number is read. `slot` must have room for
        // `expected` doubles; it is left alone when the numbers can be used where they lie in the
        // file.
        const std::string path = set.path;
        if (!OwnLink(loc, set.name, path, "dataset")) return false;
        Id data(H5Dopen2(loc, set.name, m_dapl.get()), H5Dclose);
        if (!data.ok()) return Fail(path + " is not a dataset");
        Id dcpl(H5Dget_create_plist(data.get()), H5Pclose);
        if (!dcpl.ok()) return Fail("the file is damaged: " + path + " cannot be read");
        // Before anything is read: numbers kept in another file are never looked at.
        const H5D_layout_t layout = H5Pget_layout(dcpl.get());
        if (layout == H5D_VIRTUAL || H5Pget_external_count(dcpl.get()) != 0)
            return Fail(path + " refers to another file");
        if (layout != H5D_CONTIGUOUS && layout != H5D_CHUNKED && layout != H5D_COMPACT)
            return Fail("the file is damaged: " + path + " cannot be read");

        Id type(H5Dget_type(data.get()), H5Tclose);
        if (!type.ok() || H5Tget_class(type.get()) != H5T_FLOAT)
            return Fail(path + " does not hold 64-bit floating-point numbers");
        // An exact match with the two IEEE types is wanted, as contiguous numbers are handed on as
        // raw bytes with only a byte-order flag. A 32-bit float has the right class but stops
        // here.
        const bool little = H5Tequal(type.get(), H5T_IEEE_F64LE) > 0;
        const bool big = !little && H5Tequal(type.get(), H5T_IEEE_F64BE) > 0;
        if (!little && !big) return Fail(path + " does not hold IEEE 754 64-bit floating-point numbers");

        Id space(H5Dget_space(data.get()), H5Sclose);
        // The rank must be tested before the extent is read: HDF5 writes one size per dimension,
        // and `size` has room for just one.
        hsize_t size = 0;
        if (!space.ok() || H5Sget_simple_extent_ndims(space.get()) != 1 ||
            H5Sget_simple_extent_dims(space.get(), &size, nullptr) != 1)
            return Fail(path + " is not a list of numbers");
        // With samples_per_block 1024, channel1/volts must hold 1024 values and channel1/spectrum
        // 512. Since the size is exact, everything below can work from `expected`.
        if (size != expected)
            return Fail(path + " holds " + std::to_string(size) +
                        " values where samples_per_block asks for " + std::to_string(expected));

        // Never written: read, it would be its fill value. (A chunked dataset's chunks are
        // counted below; HDF5's space status misjudges compressed ones.)
        H5D_space_status_t status = H5D_SPACE_STATUS_ERROR;
        if (H5Dget_space_status(data.get(), &status) < 0)
            return Fail("the file is damaged: " + path + " cannot be read");
        if (layout != H5D_CHUNKED && status != H5D_SPACE_STATUS_ALLOCATED)
            return Fail(path + " was never written");

        place.count = expected;
        if (layout == H5D_CONTIGUOUS) {
            const haddr_t offset = H5Dget_offset(data.get());
            const std::uint64_t bytes = expected * sizeof(double);
            if (offset == HADDR_UNDEF) return Fail(path + " was never written");
            // Written as a subtraction so that a huge offset cannot wrap the sum around. For 64
            // values (512 bytes) at offset 900 of a 1000-byte file, 512 is more than the 100 bytes
            // left, and the dataset is refused.
            if (offset > m_size || bytes > m_size - offset)
                return Fail("the file is damaged or cut short: " + path + " lies beyond its end");
            // Nothing is copied here: the offset counts from the start of the image, so the image
            // must still be there when the numbers are fetched, and bigEndian tells whether they
            // need swapping then.
            place.kind = DatasetPlace::Kind::InFile;
            place.bigEndian = big;
            place.offset = offset;
            return true;
        }
        if (layout == H5D_CHUNKED) {
            if (!Chunks(data.get(), dcpl.get(), path, expected, big, reinterpret_cast<double*>(slot)))
                return false;
        } else if (H5Dread(data.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, slot) < 0) {
            // Compact: the numbers are in the dataset's header, converted to native order.
            return Fail("the file is damaged: " + path + " cannot be read");
        }
        // The numbers are now in native order, whatever the file used, so bigEndian is not set.
        // The offset is filled in by Decode, which knows the slot.
        place.kind = DatasetPlace::Kind::InArea;
        return true;
    }

private:
    // A chunked dataset, decoded by us chunk by chunk into `values` in native order: no chunk
    // larger than the dataset, only the lossless filters chunk_filters.h undoes, every chunk
    // written, and none inflating beyond its own size.
    bool Chunks(hid_t data, hid_t dcpl, const std::string& path, std::size_t expected, bool big,
                double* values) {
        hsize_t chunk = 0;
        // The call returns the rank, so anything but one dimension fails too. A zero chunk would
        // keep the loop below from advancing, and the upper limit bounds chunkBytes by the size of
        // the dataset.
        if (H5Pget_chunk(dcpl, 1, &chunk) != 1 || chunk == 0 || chunk > expected)
            return Fail(path + " is stored in chunks larger than itself");
        const int count = H5Pget_nfilters(dcpl);
        if (count < 0 || count > 32) return Fail("the file is damaged: " + path + " cannot be read");
        // Kept in the order the filters were applied when writing. The position matters, because
        // bit i of a chunk's `skipped` mask stands for filter i.
        std::vector<int> filters;
        for (int i = 0; i < count; ++i) {
            unsigned flags = 0;
            std::size_t values = 0;
            unsigned config = 0;
            const H5Z_filter_t id =
                H5Pget_filter2(dcpl, static_cast<unsigned>(i), &flags, &values, nullptr, 0, nullptr, &config);
            if (id != kFilterDeflate && id != kFilterShuffle && id != kFilterFletcher32)
                return Fail(path + " is stored with a filter this program does not read (HDF5 filter " +
                            std::to_string(id) + ")");
            filters.push_back(id);
        }
        const std::size_t chunkBytes = static_cast<std::size_t>(chunk) * sizeof(double);
        std::vector<std::uint8_t> bytes;
        // Walks the chunks by their first element; 64 values in chunks of 48 start at 0 and 48. A
        // chunk without stored bytes is refused, since HDF5 would otherwise supply the fill value
        // as if it had been measured.
        for (hsize_t start = 0; start < expected; start += chunk) {
            hsize_t stored = 0;
            if (H5Dget_chunk_storage_size(data, &start, &stored) < 0 || stored == 0)
                return Fail(path + " was never written in part");
            // A chunk is read from the file's bytes: one larger than the file is damage.
            if (stored > m_size) return Fail("the file is damaged: " + path + " cannot be read");
            bytes.resize(static_cast<std::size_t>(stored));
            // H5Dread_chunk gives the stored bytes without running HDF5's own filters; the mask
            // names those that were left out for this chunk. UndoChunkFilters gets chunkBytes as
            // the size to arrive at, and the copy below relies on it.
            std::uint32_t skipped = 0;
            if (H5Dread_chunk(data, H5P_DEFAULT, &start, &skipped, bytes.data()) < 0 ||
                !UndoChunkFilters(bytes, filters, skipped, chunkBytes, sizeof(double)))
                return Fail("the file is damaged: " + path + " cannot be read");
            // HDF5 stores the last chunk at full size even when the dataset ends inside it. With
            // 64 values in chunks of 48, the second chunk gives only 16; copying all of it would
            // run past the array.
            const std::size_t take = std::min<std::size_t>(chunk, expected - start);
            std::memcpy(values + start, bytes.data(), take * sizeof(double));
            if (big) {
                for (std::size_t i = 0; i < take; ++i) {
                    // Swapped as an integer through memcpy: a double with its bytes reversed may
                    // be a signalling NaN, and moving it as a floating-point value could change
                    // its bits.
                    std::uint64_t v;
                    std::memcpy(&v, values + start + i, 8);
                    v = __builtin_bswap64(v);
                    std::memcpy(values + start + i, &v, 8);
                }
            }
        }
        return true;
    }

    // Counts elements rather than dimensions, so a scalar and an array of one element both pass.
    // It keeps H5Aread from writing more than the single value its callers have room for.
    static bool Single(hid_t attr) {
        Id space(H5Aget_space(attr), H5Sclose);
        return space.ok() && H5Sget_simple_extent_npoints(space.get()) == 1;
    }
    static std::string Named(const char* where, const char* name) {
        return std::string("the attribute ") + where + name;
    }
    static std::string Missing(const char* where, const char* name) {
        return Named(where, name) + " is missing";
    }
    static std::string Unreadable(const char* where, const char* name) {
        return "the file is damaged: " + Named(where, name) + " cannot be read";
    }

    hid_t m_file;
    std::size_t m_size;
    Id m_lapl{H5Pcreate(H5P_LINK_ACCESS), H5Pclose};
    Id m_dapl{H5Pcreate(H5P_DATASET_ACCESS), H5Pclose};
};

// Settings are kept as plain ints, so the enum is cast after the word is known. This and
// AveragingIndexOf share one signature so that RunWordAttribute can take either as `parse`.
bool WindowIndexOf(const std::string& word, int& value) {
    WindowKind kind;
    if (!WindowFromKey(word, kind)) return false;
    value = static_cast<int>(kind);
    return true;
}
bool AveragingIndexOf(const std::string& word, int& value) {
    AveragingMode mode;
    if (!AveragingFromKey(word, mode)) return false;
    value = static_cast<int>(mode);
    return true;
}

// An optional word attribute of the group run: absent leaves `value` as it is; present, it must
// name something `parse` knows.
bool RunWordAttribute(Reader& r, hid_t run, const char* name, int& value,
                      bool (*parse)(const std::string&, int&)) {
    if (H5Aexists(run, name) <= 0) return true;
    std::string word;
    if (!r.TextAttribute(run, "run/", name, word)) return false;
    if (!parse(word, value))
        return r.Fail("the attribute run/" + std::string(name) + " \"" + word + "\" names nothing known");
    return true;
}

// Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, but 96 & 95 is
// 64. The first test keeps out zero, which would pass the second.
bool IsPowerOfTwo(long long n) { return n > 0 && (n & (n - 1)) == 0; }

// Starts from a fresh result, so settings and places read before the failure are not handed on.
// The outcome stays at ReadResult's default; Decode sets Loaded only at its very end.
ReadResult Failed(const std::string& reason) {
    ReadResult result;
    result.reason = reason;
    return result;
}

// `area` must be ReaderAreaBytes() long. The header part of it is not touched here; only the slots
// are written, and they may hold partial data after a failure.
ReadResult Decode(hid_t file, std::size_t fileSize, std::uint8_t* area) {
    Reader r(file, fileSize);
    ReadResult result;
    MeasurementFileInfo& read = result.info;
    std::string format;
    if (!r.TextAttribute(file, "/", "format", format))
        return Failed("not a QEL measurement file (" + r.reason + ")");
    if (format != kMeasurementFormat)
        return Failed("not a QEL measurement file (its format is \"" + format + "\")");
    // The version comes before everything else that depends on the layout, so a file of a later
    // layout is reported as newer and not as missing some attribute.
    if (!r.IntAttribute(file, "/", "format_version", read.formatVersion)) return Failed(r.reason);
    if (read.formatVersion > kMeasurementFormatVersion)
        return Failed("written by a newer version of QEL (format_version " +
                      std::to_string(read.formatVersion) + "; this version reads up to " +
                      std::to_string(kMeasurementFormatVersion) + ")");
    if (read.formatVersion < 1)
        return Failed("format_version " + std::to_string(read.formatVersion) +
                      " is not a version of this format");
    if (!r.TextAttribute(file, "/", "program_version", read.programVersion) ||
        !r.Time(file, "/", "created", read.created))
        return Failed(r.reason);

    Id run(r.OpenGroup("run"), H5Gclose);
    if (!run.ok()) return Failed(r.reason);
    MeasurementData& m = result.settings;
    const hid_t g = run.get();
    // && stops at the first attribute that fails, so the reason names that one.
    const bool settings =
        r.IntAttribute(g, "run/", "rate", m.rate) &&
        r.IntAttribute(g, "run/", "samples_per_block", m.samplesPerBlock) &&
        r.IntAttribute(g, "run/", "input1", m.input1) && r.IntAttribute(g, "run/", "input2", m.input2) &&
        r.IntAttribute(g, "run/", "averages_requested", m.averagesRequested) &&
        r.IntAttribute(g, "run/", "averages_done", m.averagesDone) &&
        r.IntAttribute(g, "run/", "status", m.status) && r.TextAttribute(g, "run/", "port", m.port) &&
        r.Time(g, "run/", "started", m.started) && r.Time(g, "run/", "finished", m.finished);
    if (!settings) return Failed(r.reason);
    // Files written before spectra had windows and averaging modes hold neither: rectangular
    // and linear is what their spectra were made with.
    if (!RunWordAttribute(r, g, "window", m.window, &WindowIndexOf) ||
        !RunWordAttribute(r, g, "averaging", m.averaging, &AveragingIndexOf))
        return Failed(r.reason);

    // N before any size is taken from it.
    const long long n = m.samplesPerBlock;
    // The upper limit also protects the area: each slot holds MAX_SAMPLES doubles, and no array is
    // longer than N. The lower one and the power of two ensure that N/2 is a whole number.
    if (n < 64 || n > MAX_SAMPLES)
        return Failed("samples_per_block " + std::to_string(n) + " is outside 64 to " +
                      std::to_string(MAX_SAMPLES));
    if (!IsPowerOfTwo(n)) return Failed("samples_per_block " + std::to_string(n) + " is not a power of two");
    // The other settings are checked with the arrays, by CheckMeasurement in the program.

    // The file against itself: a second channel's data where the settings name one input.
    if (!m.TwoChannels() && H5Lexists(file, "channel2", H5P_DEFAULT) > 0)
        return Failed("the file holds a second channel, but input1 " + std::to_string(m.input1) +
                      " and input2 " + std::to_string(m.input2) + " name one input");

    // The loop below skips the second-channel rows when one input was measured, so without this
    // check such a group would be passed over in silence.
    if (!m.TwoChannels() && H5Lexists(file, "cross", H5P_DEFAULT) > 0)
        return Failed("the group cross is in a file of one channel");

    // The open group is kept from one row to the next, so channel1 is opened once for both of its
    // datasets. Rows out of order would only cost another opening.
    Id group(-1, H5Gclose);
    std::string groupName;
    for (std::size_t i = 0; i < kMeasurementDatasetCount; ++i) {
        const MeasurementDataset& set = kMeasurementDatasets[i];
        // The place of a skipped row keeps its default, and the index still follows the table, so
        // places[i] belongs to row i in both processes.
        if (set.secondChannel && !m.TwoChannels()) continue;
        // An optional group that is not there at all: its arrays stay empty.
        if (set.optional && H5Lexists(file, set.group, H5P_DEFAULT) <= 0) continue;
        hid_t loc = file;
        if (*set.group != '\0') {
            if (groupName != set.group) {
                group.Reset(r.OpenGroup(set.group));
                groupName = set.group;
            }
            if (!group.ok()) return Failed(r.reason);
            loc = group.get();
        }
        if (!r.Dataset(loc, set, ValuesOf(set, n), area + ReaderSlotOffset(i), result.places[i]))
            return Failed(r.reason);
        // Offsets of this kind count from the start of the area, header included, unlike those of
        // InFile, which count from the start of the file.
        if (result.places[i].kind == DatasetPlace::Kind::InArea)
            result.places[i].offset = ReaderSlotOffset(i);
    }
    result.outcome = OpenOutcome::Loaded;
    return result;
}

// ---- the result in the shared header ------------------------------------------------------

class Out {
public:
    explicit Out(std::uint8_t* p) : m_p(p) {}
    // Copied with memcpy because texts are not padded: after a text of 5 bytes the next word
    // starts at an odd position, where a direct 64-bit store would be misaligned.
    void Word(std::uint64_t v) {
        if (m_used + 8 > kResultHeaderBytes) return;
        std::memcpy(m_p + m_used, &v, 8);
        m_used += 8;
    }
    // Stored as a length word and then the bytes, without a NUL. Longer texts, such as a reason
    // that quotes a long attribute, are cut to kMaxText, the most that In::Text accepts.
    void Text(const std::string& s) {
        const std::size_t length = std::min<std::size_t>(s.size(), kMaxText);
        Word(length);
        if (m_used + length > kResultHeaderBytes) return;
        std::memcpy(m_p + m_used, s.data(), length);
        m_used += length;
    }

private:
    std::uint8_t* m_p;
    std::size_t m_used = 0;
};

class In {
public:
    // Reads back what Out wrote, in the same order. A read that fails gives 0 or "" and clears
    // `ok` for good, so the caller can read all fields and test `ok` once at the end.
    explicit In(const std::uint8_t* p) : m_p(p) {}
    bool ok = true;
    std::uint64_t Word() {
        std::uint64_t v = 0;
        if (m_used + 8 > kResultHeaderBytes) return Bad();
        std::memcpy(&v, m_p + m_used, 8);
        m_used += 8;
        return v;
    }
    // Undoes the sign extension of StoreResult: -1 is stored as 64 one bits and comes back as -1.
    int Int() { return static_cast<int>(static_cast<std::int64_t>(Word())); }
    std::string Text() {
        const std::uint64_t length = Word();
        // The length is limited first, so the sum after it cannot wrap around, whatever the header
        // holds.
        if (length > kMaxText || m_used + length > kResultHeaderBytes) return Bad(), std::string();
        std::string s(reinterpret_cast<const char*>(m_p + m_used), length);
        m_used += length;
        return s;
    }

private:
    std::uint64_t Bad() {
        ok = false;
        return 0;
    }
    const std::uint8_t* m_p;
    std::size_t m_used = 0;
};

constexpr std::uint64_t kResultMark = 0x514c2d7265737531ULL;  // written last: the result is whole

}  // namespace

std::size_t ReaderAreaBytes() {
    return kResultHeaderBytes + kMeasurementDatasetCount * MAX_SAMPLES * sizeof(double);
}

// Slots are of equal size whatever N is, so a slot's position follows from the table index alone.
// Dataset 2 starts 2 * MAX_SAMPLES doubles after the header; a spectrum fills at most half of its
// slot.
std::size_t ReaderSlotOffset(std::size_t dataset) {
    return kResultHeaderBytes + dataset * MAX_SAMPLES * sizeof(double);
}

// `image` must outlive the call when the result is Loaded, because InFile places point into it.
// Running out of memory in our own code becomes a reason rather than an exception.
ReadResult ReadMeasurementImage(const std::uint8_t* image, std::size_t size, std::uint8_t* area) {
    // Stops HDF5 from printing its error stack to stderr; failures are reported through the reason
    // alone.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    // HDF5's core driver on the bytes as they are: no copy, nothing written back.
    const hid_t file = H5LTopen_file_image(const_cast<std::uint8_t*>(image), size,
                                           H5LT_FILE_IMAGE_DONT_COPY | H5LT_FILE_IMAGE_DONT_RELEASE);
    if (file < 0) return Failed("the file is damaged or cut short (HDF5 cannot open it)");
    // Declared before Decode runs, so the file is closed after the groups and datasets in it, also
    // when an exception passes through.
    Id closer(file, H5Fclose);
    FaultOnRequestForTests();
    try {
        return Decode(file, size, area);
    } catch (const std::bad_alloc&) {
        return Failed("there is not enough memory to read it");
    }
}

// A new field must be added here and in LoadResult at the same position: the header has no field
// names, and a shift would be read as other values.
void StoreResult(const ReadResult& result, std::uint8_t* header) {
    Out out(header + 8);
    out.Word(static_cast<std::uint64_t>(result.outcome));
    out.Text(result.reason);
    const MeasurementData& m = result.settings;
    for (const int v : {m.rate, m.samplesPerBlock, m.input1, m.input2, m.averagesRequested, m.averagesDone,
                        m.status, m.window, m.averaging})
        out.Word(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
    out.Text(m.port);
    out.Word(static_cast<std::uint64_t>(m.started));
    out.Word(static_cast<std::uint64_t>(m.finished));
    out.Word(static_cast<std::uint64_t>(static_cast<std::int64_t>(result.info.formatVersion)));
    out.Text(result.info.programVersion);
    out.Word(static_cast<std::uint64_t>(result.info.created));
    for (const DatasetPlace& place : result.places) {
        // The kind takes the low byte and the byte order bit 8, so kind 1 with big-endian numbers
        // is stored as 0x101.
        out.Word(static_cast<std::uint64_t>(place.kind) | (place.bigEndian ? 0x100u : 0u));
        out.Word(place.offset);
        out.Word(place.count);
    }
    // The mark lies in the first 8 bytes but is written after all the rest, so a child that dies
    // halfway leaves none. This needs an area that did not hold the mark before.
    std::memcpy(header, &kResultMark, 8);
}

// Returns false when the header is not whole or not consistent, and then leaves `result` as it
// was: everything is gathered in `r` and moved over at the end.
bool LoadResult(const std::uint8_t* header, ReadResult& result) {
    std::uint64_t mark = 0;
    std::memcpy(&mark, header, 8);
    if (mark != kResultMark) return false;
    In in(header + 8);
    ReadResult r;
    const std::uint64_t outcome = in.Word();
    // Checked before the cast, so no value outside the enum comes into being. Failed has to stay
    // the last enumerator for this, as InArea has to among the kinds below.
    if (outcome > static_cast<std::uint64_t>(OpenOutcome::Failed)) return false;
    r.outcome = static_cast<OpenOutcome>(outcome);
    r.reason = in.Text();
    MeasurementData& m = r.settings;
    for (int* v : {&m.rate, &m.samplesPerBlock, &m.input1, &m.input2, &m.averagesRequested, &m.averagesDone,
                   &m.status, &m.window, &m.averaging})
        *v = in.Int();
    m.port = in.Text();
    m.started = static_cast<long long>(in.Word());
    m.finished = static_cast<long long>(in.Word());
    r.info.formatVersion = in.Int();
    r.info.programVersion = in.Text();
    r.info.created = static_cast<long long>(in.Word());
    for (DatasetPlace& place : r.places) {
        const std::uint64_t kind = in.Word();
        if ((kind & 0xff) > static_cast<std::uint64_t>(DatasetPlace::Kind::InArea)) return false;
        place.kind = static_cast<DatasetPlace::Kind>(kind & 0xff);
        place.bigEndian = (kind & 0x100u) != 0;
        place.offset = in.Word();
        place.count = in.Word();
    }
    if (!in.ok) return false;
    result = std::move(r);
    return true;
}
