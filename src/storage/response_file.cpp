// Frequency-response files: writing a sweep to an HDF5 image, and reading one back with every
// check made before memory is taken or anything is handed on.
#include "storage/response_file.h"

#include <fcntl.h>
#include <hdf5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/user_file.h"
#include "storage/hdf5_handle.h"
#include "storage/isolated_read.h"
#include "storage/measurement_file.h"

#ifndef QEL_PROGRAM_VERSION
// Used when the build does not define the version; EncodeResponse writes it into the
// program_version attribute.
#define QEL_PROGRAM_VERSION "unknown"
#endif

namespace {

using h5::Id;
using h5::kSignature;
using h5::Quiet;

constexpr const char* kGroup = "response";

// Gives each in-memory HDF5 file a name of its own, so that two of them open at once are not taken
// for the same file. The counter is atomic, so threads get different numbers; the first name is
// qel-response-0.h5.
std::string MemoryName() {
    static std::atomic<unsigned> counter{0};
    return "qel-response-" + std::to_string(counter.fetch_add(1)) + ".h5";
}

// One dataset of doubles: its name in the group, its units attribute, and the member of
// ResponseFileData that holds its values. The pointer to member lets writing, reading and checking
// run over one table.
struct DoubleColumn {
    const char* name;
    const char* units;
    std::vector<double> ResponseFileData::*values;
};
// frequency has to stay first: Decode takes the number of points from the first entry and holds
// the others to it. A column added here also has to go into kArrays, or it is lost on the way back
// from the reading child. An empty units text means that no units attribute is written.
const DoubleColumn kColumns[] = {
    {"frequency", "Hz", &ResponseFileData::frequency},
    {"gain_db", "dB", &ResponseFileData::gainDb},
    {"phase_deg", "\u00b0", &ResponseFileData::phaseDeg},
    {"group_delay", "s", &ResponseFileData::groupDelay},
    {"h_re", "", &ResponseFileData::hRe},
    {"h_im", "", &ResponseFileData::hIm},
    {"snr_db", "dB", &ResponseFileData::snrDb},
    {"reference_amplitude", "V", &ResponseFileData::referenceAmplitude},
    {"response_amplitude", "V", &ResponseFileData::responseAmplitude},
};

// ---- writing -------------------------------------------------------------------------------

class Writer {
public:
    // Sticky: once a step fails, each later call returns at once, so EncodeResponse can write a
    // long row of values and test the outcome at the end. It must be set from the file's own state
    // before the first write.
    bool ok = true;

    // The value is narrowed to int before it is stored as 32 bits, so a caller must pass one that
    // fits. Reader::Int accepts the same range.
    void Int(hid_t loc, const char* name, long long value) {
        if (!ok) return;
        Id space(H5Screate(H5S_SCALAR), H5Sclose);
        Id attr(H5Acreate2(loc, name, H5T_STD_I32LE, space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
        const int v = static_cast<int>(value);
        ok = attr.ok() && H5Awrite(attr.get(), H5T_NATIVE_INT, &v) >= 0;
    }
    void Double(hid_t loc, const char* name, double value) {
        if (!ok) return;
        Id space(H5Screate(H5S_SCALAR), H5Sclose);
        Id attr(H5Acreate2(loc, name, H5T_IEEE_F64LE, space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
        ok = attr.ok() && H5Awrite(attr.get(), H5T_NATIVE_DOUBLE, &value) >= 0;
    }
    void Text(hid_t loc, const char* name, const std::string& value) {
        if (!ok) return;
        ok = h5::WriteTextAttribute(loc, name, value);
    }
    // Writes a one-dimensional dataset of fixed size in the little-endian type `fileType`.
    // `memoryType` must describe T, since HDF5 reads values.data() by it.
    template <typename T>
    void Dataset(hid_t loc, const char* name, const std::vector<T>& values, hid_t fileType, hid_t memoryType,
                 const char* units) {
        if (!ok) return;
        const hsize_t size = values.size();
        Id space(H5Screate_simple(1, &size, nullptr), H5Sclose);
        Id set(H5Dcreate2(loc, name, fileType, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Dclose);
        // An empty sweep still gets its datasets, with zero values each, because Decode refuses a
        // file where one is missing. Only the write is skipped, as data() of an empty vector may
        // be null.
        ok = set.ok() && (values.empty() ||
                          H5Dwrite(set.get(), memoryType, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0);
        // Text returns at once when the dataset could not be made, so the invalid handle is not
        // used.
        if (units != nullptr && *units != '\0') Text(set.get(), "units", units);
    }
};

// ---- reading -------------------------------------------------------------------------------

class Reader {
public:
    // Why the first failed read failed. Later failures do not replace it, so the user is told the
    // cause and not what followed from it.
    std::string reason;

    // Returns false in every case, so that a check can record its reason and leave in one
    // statement.
    bool Fail(const std::string& why) {
        if (reason.empty()) reason = why;
        return false;
    }

    // Reads a single integer of any stored width or byte order; HDF5 converts it. `value` is set
    // only on success.
    bool Int(hid_t loc, const char* name, int& value) {
        Id attr(Open(loc, name), H5Aclose);
        if (!attr.ok()) return false;
        Id type(H5Aget_type(attr.get()), H5Tclose);
        if (!type.ok() || H5Tget_class(type.get()) != H5T_INTEGER)
            return Fail(Named(name) + " is not a whole number");
        // Read at 64 bits first, because HDF5 clips a value that does not fit the type asked for.
        // A stored 3000000000 read straight into an int would come back as 2147483647 and pass for
        // real; here it is seen whole and refused.
        long long wide = 0;
        if (H5Aread(attr.get(), H5T_NATIVE_LLONG, &wide) < 0) return Fail(Damaged(name));
        if (wide < INT32_MIN || wide > INT32_MAX) return Fail(Named(name) + " is out of range");
        value = static_cast<int>(wide);
        return true;
    }
    // Takes 64-bit IEEE numbers in either byte order, which H5Aread turns into the machine's own.
    // Infinities and NaN are refused, so the settings Decode passes on are finite.
    bool Double(hid_t loc, const char* name, double& value) {
        Id attr(Open(loc, name), H5Aclose);
        if (!attr.ok()) return false;
        Id type(H5Aget_type(attr.get()), H5Tclose);
        if (!type.ok() || !Float64(type.get()))
            return Fail(Named(name) + " is not a 64-bit floating-point number");
        if (H5Aread(attr.get(), H5T_NATIVE_DOUBLE, &value) < 0) return Fail(Damaged(name));
        if (!std::isfinite(value)) return Fail(Named(name) + " is not a finite number");
        return true;
    }
    // HDF5 stores texts in two ways, and both are accepted: variable length, where the library
    // allocates the text, and fixed length, where the type's size says how many bytes to read.
    bool Text(hid_t loc, const char* name, std::string& value) {
        Id attr(Open(loc, name), H5Aclose);
        if (!attr.ok()) return false;
        Id type(H5Aget_type(attr.get()), H5Tclose);
        if (!type.ok() || H5Tget_class(type.get()) != H5T_STRING) return Fail(Named(name) + " is not a text");
        const htri_t variable = H5Tis_variable_str(type.get());
        if (variable < 0) return Fail(Damaged(name));
        if (variable > 0) {
            // The memory type takes over the character set of the stored one, so that a UTF-8 text
            // is read as UTF-8 and an ASCII text as ASCII.
            Id memory(H5Tcopy(H5T_C_S1), H5Tclose);
            H5Tset_size(memory.get(), H5T_VARIABLE);
            H5Tset_cset(memory.get(), H5Tget_cset(type.get()));
            char* text = nullptr;
            if (H5Aread(attr.get(), memory.get(), &text) < 0) return Fail(Damaged(name));
            value = text != nullptr ? text : "";
            // HDF5 allocated the text, so HDF5 has to free it, after the copy into `value`. A null
            // pointer stands for an empty text.
            H5free_memory(text);
            return true;
        }
        // Fixed-length texts as some tools write them: at most a few kilobytes here.
        const std::size_t size = H5Tget_size(type.get());
        // The size comes from the file, so it is bounded before the buffer is allocated.
        if (size > 65536) return Fail(Named(name) + " is too long");
        std::string buffer(size, '\0');
        if (size > 0 && H5Aread(attr.get(), type.get(), buffer.data()) < 0) return Fail(Damaged(name));
        // A fixed-length text may be padded with zeros or with spaces, or fill its field with no
        // terminator. The string's own final zero stops strlen in that last case. "log" in eight
        // bytes comes out as "log" with either padding; spaces at the end of the text itself are
        // dropped too.
        buffer.resize(std::strlen(buffer.c_str()));
        while (!buffer.empty() && buffer.back() == ' ') buffer.pop_back();
        value = buffer;
        return true;
    }

    // A dataset of the group: a hard link, stored in the file, one dimension of `expected`
    // values (or, for the first one read, any size up to kMaxResponsePoints, which then
    // becomes the expected size), of the class `cls`; size known before anything is allocated.
    template <typename T>
    bool Dataset(hid_t group, const char* name, bool integer, std::size_t& expected, bool first,
                 std::vector<T>& values) {
        const std::string path = std::string(kGroup) + "/" + name;
        if (H5Lexists(group, name, H5P_DEFAULT) <= 0) return Fail("the dataset " + path + " is missing");
        // H5Lget_info looks at the link itself without following it. It has to come before
        // H5Dopen2, which would follow a soft or external link, possibly into another file.
        H5L_info_t link{};
        if (H5Lget_info(group, name, &link, H5P_DEFAULT) < 0 || link.type != H5L_TYPE_HARD)
            return Fail(path + " leads out of the file (a link to elsewhere)");
        Id set(H5Dopen2(group, name, H5P_DEFAULT), H5Dclose);
        if (!set.ok()) return Fail(path + " is not a dataset");
        Id dcpl(H5Dget_create_plist(set.get()), H5Pclose);
        // A dataset reached by a hard link can still name external raw files or be a virtual view
        // of other datasets. Reading it would open those files, so the creation properties are
        // checked before any value is read.
        if (!dcpl.ok() || H5Pget_external_count(dcpl.get()) != 0 || H5Pget_layout(dcpl.get()) == H5D_VIRTUAL)
            return Fail(path + " keeps its values outside the file");
        Id type(H5Dget_type(set.get()), H5Tclose);
        // Integers of up to 8 bytes are accepted whatever their sign or byte order; H5Dread below
        // converts them to 32 bits.
        const bool typeOk =
            type.ok() && (integer ? H5Tget_class(type.get()) == H5T_INTEGER && H5Tget_size(type.get()) <= 8
                                  : Float64(type.get()));
        if (!typeOk)
            return Fail(path + (integer ? " does not hold whole numbers"
                                        : " does not hold 64-bit floating-point numbers"));
        Id space(H5Dget_space(set.get()), H5Sclose);
        hsize_t size = 0;
        // The number of dimensions is checked first, because H5Sget_simple_extent_dims writes one
        // entry per dimension and `size` has room for one.
        if (!space.ok() || H5Sget_simple_extent_ndims(space.get()) != 1 ||
            H5Sget_simple_extent_dims(space.get(), &size, nullptr) != 1)
            return Fail(path + " is not a list of numbers");
        // The first dataset sets the size the others must have. With 500 frequencies, a gain_db of
        // 499 values is refused here, before memory is taken for it.
        if (first) {
            if (size > kMaxResponsePoints)
                return Fail(path + " holds " + std::to_string(size) + " points, more than the " +
                            std::to_string(kMaxResponsePoints) + " a sweep may have");
            expected = static_cast<std::size_t>(size);
        } else if (size != expected) {
            return Fail(path + " holds " + std::to_string(size) + " values where the frequencies are " +
                        std::to_string(expected));
        }
        // At most kMaxResponsePoints values by now. They are read into a local vector, so `values`
        // is unchanged when the read fails.
        std::vector<T> read(expected);
        const hid_t memory = integer ? H5T_NATIVE_INT32 : H5T_NATIVE_DOUBLE;
        if (expected > 0 && H5Dread(set.get(), memory, H5S_ALL, H5S_ALL, H5P_DEFAULT, read.data()) < 0)
            return Fail("the file is damaged: " + path + " cannot be read");
        values = std::move(read);
        return true;
    }

private:
    // The class alone would let 32-bit and other float formats through, so the type is compared
    // with the two 64-bit IEEE ones. H5Tequal is negative on an error, hence the comparison with
    // zero.
    static bool Float64(hid_t type) {
        return H5Tget_class(type) == H5T_FLOAT &&
               (H5Tequal(type, H5T_IEEE_F64LE) > 0 || H5Tequal(type, H5T_IEEE_F64BE) > 0);
    }
    // Opens an attribute that holds exactly one value, or returns -1 with the reason recorded. The
    // caller owns the handle; Int, Double and Text put it into an Id at once.
    hid_t Open(hid_t loc, const char* name) {
        if (H5Aexists(loc, name) <= 0) {
            Fail(Named(name) + " is missing");
            return -1;
        }
        const hid_t attr = H5Aopen(loc, name, H5P_DEFAULT);
        if (attr < 0) {
            Fail(Damaged(name));
            return -1;
        }
        Id space(H5Aget_space(attr), H5Sclose);
        // The callers read into a single variable, and H5Aread writes as many values as the
        // attribute has, so more than one would run past it. The handle is closed by hand because
        // no Id owns it yet.
        if (!space.ok() || H5Sget_simple_extent_npoints(space.get()) != 1) {
            H5Aclose(attr);
            Fail(Named(name) + " is not a single value");
            return -1;
        }
        return attr;
    }
    static std::string Named(const char* name) { return std::string("the attribute ") + name; }
    static std::string Damaged(const char* name) {
        return "the file is damaged: " + Named(name) + " cannot be read";
    }
};

// Reads a sweep from an open HDF5 file, on disk or in memory. It works from the outside in:
// format, version, group, settings, datasets, then the checks across them. `data` is assigned only
// at the very end, so a refused file leaves the caller's sweep as it was.
bool Decode(hid_t file, ResponseFileData& data, std::string& reason) {
    Reader r;
    std::string format;
    int version = 0;
    // The format comes before everything else, so that an HDF5 file of another kind is refused as
    // such and not for some attribute it lacks.
    if (!r.Text(file, "format", format)) {
        reason = "not a frequency-response file (" + r.reason + ")";
        return false;
    }
    if (format != kResponseFormat) {
        reason = "not a frequency-response file (its format is \"" + format + "\")";
        return false;
    }
    if (!r.Int(file, "format_version", version)) {
        reason = r.reason;
        return false;
    }
    if (version < 1 || version > kResponseFormatVersion) {
        reason = "format_version " + std::to_string(version) + " is newer than this program reads";
        return false;
    }
    ResponseFileData d;
    d.formatVersion = version;
    {
        // Only said by info: a file without them (another program's) is still a sweep.
        Reader optional;
        // Its own Reader keeps a failure here out of r.reason, which would otherwise hold on to it
        // as the first reason.
        std::string created;
        if (H5Aexists(file, "program_version") > 0 && !optional.Text(file, "program_version", d.programVersion))
            d.programVersion.clear();
        // A time that does not parse becomes 0, and the file is still read.
        if (H5Aexists(file, "created") > 0 && optional.Text(file, "created", created) &&
            !ParseIsoTimeUtc(created, d.created))
            d.created = 0;
    }
    if (H5Lexists(file, kGroup, H5P_DEFAULT) <= 0) {
        reason = "the group response is missing";
        return false;
    }
    H5L_info_t link{};
    // As for the datasets: the link is examined before H5Gopen2 could follow it out of the file.
    if (H5Lget_info(file, kGroup, &link, H5P_DEFAULT) < 0 || link.type != H5L_TYPE_HARD) {
        reason = "the group response leads out of the file";
        return false;
    }
    Id group(H5Gopen2(file, kGroup, H5P_DEFAULT), H5Gclose);
    if (!group.ok()) {
        reason = "response is not a group";
        return false;
    }
    const hid_t g = group.get();
    std::string spacing, started, finished;
    // The chain stops at the first attribute that fails, so the reason names that one. Each of
    // these is required.
    bool ok = r.Text(g, "kind", d.kind) && r.Double(g, "start", d.start) && r.Double(g, "stop", d.stop) &&
              r.Int(g, "points", d.points) && r.Int(g, "per_decade", d.perDecade) &&
              r.Text(g, "spacing", spacing) && r.Double(g, "amplitude", d.amplitude) &&
              r.Double(g, "offset", d.offset) && r.Double(g, "settle", d.settle) &&
              r.Int(g, "cycles", d.cycles) && r.Int(g, "averages", d.averages) &&
              r.Int(g, "reference_input", d.referenceInput) && r.Int(g, "response_input", d.responseInput) &&
              r.Text(g, "calibration", d.calibration) && r.Text(g, "port", d.port) &&
              r.Text(g, "outcome", d.outcome) && r.Text(g, "started", started) &&
              r.Text(g, "finished", finished);
    if (ok && spacing != "log" && spacing != "linear")
        ok = r.Fail("spacing \"" + spacing + "\" is neither log nor linear");
    d.linear = spacing == "linear";
    if (ok && (!ParseIsoTimeUtc(started, d.started) || !ParseIsoTimeUtc(finished, d.finished)))
        ok = r.Fail("started or finished is not an ISO 8601 time");
    // The number of points comes from the frequency dataset. The points attribute is read as a
    // setting and is not compared with it.
    std::size_t points = 0;
    bool first = true;
    for (const DoubleColumn& c : kColumns) {
        if (!ok) break;
        ok = r.Dataset(g, c.name, false, points, first, d.*c.values);
        first = false;
    }
    if (ok) ok = r.Dataset(g, "flags", true, points, false, d.flags);
    // Runs only when nothing has failed yet, so r.reason is still empty and takes the check's own
    // reason.
    if (ok) ok = CheckResponseData(d, r.reason);
    if (!ok) {
        reason = r.reason;
        return false;
    }
    data = std::move(d);
    return true;
}

// `size` is the number of bytes really there: a file shorter than the signature is refused before
// the comparison could read past its end.
bool HasSignature(const char* head, std::size_t size) {
    return size >= sizeof kSignature && std::memcmp(head, kSignature, sizeof kSignature) == 0;
}

}  // namespace

// The rules a sweep must meet both to be written and to be accepted: one value per point in each
// column, frequencies above zero, a known kind, and inputs in their ranges. EncodeResponse, Decode
// and OpenResponseFile all call it. An empty sweep passes if its kind and inputs are valid.
bool CheckResponseData(const ResponseFileData& d, std::string& reason) {
    const std::size_t n = d.frequency.size();
    if (n > kMaxResponsePoints) {
        reason = "more than " + std::to_string(kMaxResponsePoints) + " points";
        return false;
    }
    for (const DoubleColumn& c : kColumns) {
        if ((d.*c.values).size() != n) {
            reason = std::string("the ") + c.name + " values are not one per point";
            return false;
        }
    }
    if (d.flags.size() != n) {
        reason = "the flags are not one per point";
        return false;
    }
    for (double f : d.frequency) {
        // Written as !(f > 0.0) so that NaN, for which every comparison is false, is refused along
        // with zero and negative values. isfinite then catches infinity.
        if (!(f > 0.0) || !std::isfinite(f)) {
            reason = "a frequency is not a finite number above 0 Hz";
            return false;
        }
    }
    if (d.kind != "measurement" && d.kind != "through") {
        reason = "kind \"" + d.kind + "\" is neither measurement nor through";
        return false;
    }
    if (d.referenceInput < 1 || d.referenceInput > 4 || d.responseInput < 5 || d.responseInput > 8) {
        reason = "the reference input must be 1..4 and the response input 5..8";
        return false;
    }
    return true;
}

// Builds the whole file in memory and copies out its bytes. `created` is passed in, so the clock
// is not read here. `image` is replaced only on success.
bool EncodeResponse(const ResponseFileData& data, long long created, std::vector<std::uint8_t>& image,
                    std::string& reason) {
    if (!CheckResponseData(data, reason)) return false;
    Quiet();
    // An estimate of the file's size: the nine columns of doubles plus the flags, counted as 8
    // bytes each although they are stored as 4. For 1000 points that is 1000 * 10 * 8 = 80000
    // bytes.
    const std::size_t payload = data.Points() * (sizeof kColumns / sizeof kColumns[0] + 1) * sizeof(double);
    Id fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    // The size is the step by which the memory file grows: with 64 KiB added for the structure,
    // 1000 points give 145536 bytes, meant to hold the file in one step. The final 0 turns off the
    // backing store, so closing the file writes nothing to disk.
    if (!fapl.ok() || H5Pset_fapl_core(fapl.get(), payload + (64u << 10), 0) < 0) {
        reason = "HDF5 could not prepare a file in memory";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    {
        const std::string name = MemoryName();
        Id file(H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl.get()), H5Fclose);
        Writer w;
        // Starts from the file's state: if it could not be created, all the writes below do
        // nothing.
        w.ok = file.ok();
        const hid_t f = file.get();
        w.Text(f, "format", kResponseFormat);
        w.Int(f, "format_version", kResponseFormatVersion);
        w.Text(f, "program_version", QEL_PROGRAM_VERSION);
        w.Text(f, "created", IsoTimeUtc(created));
        if (w.ok) {
            Id group(H5Gcreate2(f, kGroup, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
            w.ok = group.ok();
            const hid_t g = group.get();
            w.Text(g, "kind", data.kind);
            w.Double(g, "start", data.start);
            w.Double(g, "stop", data.stop);
            w.Int(g, "points", data.points);
            w.Int(g, "per_decade", data.perDecade);
            w.Text(g, "spacing", data.linear ? "linear" : "log");
            w.Double(g, "amplitude", data.amplitude);
            w.Double(g, "offset", data.offset);
            w.Double(g, "settle", data.settle);
            w.Int(g, "cycles", data.cycles);
            w.Int(g, "averages", data.averages);
            w.Int(g, "reference_input", data.referenceInput);
            w.Int(g, "response_input", data.responseInput);
            w.Text(g, "calibration", data.calibration);
            w.Text(g, "port", data.port);
            w.Text(g, "outcome", data.outcome);
            w.Text(g, "started", IsoTimeUtc(data.started));
            w.Text(g, "finished", IsoTimeUtc(data.finished));
            for (const DoubleColumn& c : kColumns)
                w.Dataset(g, c.name, data.*c.values, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, c.units);
            w.Dataset(g, "flags", data.flags, H5T_STD_I32LE, H5T_NATIVE_INT32, nullptr);
        }
        // Moves what HDF5 still holds in its caches into the memory file, so that the image copied
        // next is complete.
        if (w.ok) w.ok = H5Fflush(f, H5F_SCOPE_LOCAL) >= 0;
        // Called with no buffer, it only returns the size of the image. The second call copies the
        // bytes and must report the same size.
        const ssize_t size = w.ok ? H5Fget_file_image(f, nullptr, 0) : -1;
        if (size > 0) {
            bytes.resize(static_cast<std::size_t>(size));
            w.ok = H5Fget_file_image(f, bytes.data(), bytes.size()) == size;
        } else {
            w.ok = false;
        }
        if (!w.ok) {
            reason = "HDF5 could not build the file (out of memory?)";
            return false;
        }
    }
    image = std::move(bytes);
    return true;
}

// The image is complete before the path is touched, so a sweep that fails the checks or cannot be
// encoded leaves whatever is there alone.
bool SaveResponseFile(const std::string& path, const ResponseFileData& data, std::string& reason) {
    std::vector<std::uint8_t> image;
    if (!EncodeResponse(data, std::time(nullptr), image, reason)) return false;
    const UserFileResult written =
        WriteUserFile(path, [&](int fd) { return WriteAllBytes(fd, image.data(), image.size()); });
    if (!written.ok) reason = written.reason;
    return written.ok;
}

// Reads a sweep from bytes in memory. HDF5 runs in the calling process here, unlike in
// OpenResponseFile, so a crash in the library would end the caller.
bool DecodeResponse(const std::vector<std::uint8_t>& image, ResponseFileData& data, std::string& reason) {
    if (!HasSignature(reinterpret_cast<const char*>(image.data()), image.size())) {
        reason = "not an HDF5 file";
        return false;
    }
    Quiet();
    Id fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    if (!fapl.ok() || H5Pset_fapl_core(fapl.get(), 64u << 10, 0) < 0 ||
        H5Pset_file_image(fapl.get(), const_cast<std::uint8_t*>(image.data()), image.size()) < 0) {
        reason = "HDF5 could not be prepared to read the file";
        return false;
    }
    const std::string name = MemoryName();
    Id file(H5Fopen(name.c_str(), H5F_ACC_RDONLY, fapl.get()), H5Fclose);
    if (!file.ok()) {
        reason = "the file is damaged or cut short (HDF5 cannot open it)";
        return false;
    }
    return Decode(file.get(), data, reason);
}

namespace {

// Opens `path` read-only without HDF5's file lock, after its signature was seen; -1 with the
// reason otherwise. Only a regular file is read, and it is opened without waiting: a FIFO
// would otherwise hold the open (and every Open's IsResponseFile) until someone writes to it.
hid_t OpenFile(const std::string& path, std::string& reason) {
    // This descriptor serves only the look at the file's type and first bytes; HDF5 opens the path
    // again itself. O_NOCTTY keeps a terminal device from becoming the program's controlling
    // terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        reason = std::system_category().message(errno);
        return -1;
    }
    struct stat st {};
    char head[sizeof kSignature];
    // Stays -1 unless pread succeeds. Each branch that leaves it so has set the reason, which is
    // why the test after the close can simply return.
    ssize_t got = -1;
    if (::fstat(fd, &st) != 0) {
        reason = std::system_category().message(errno);
    } else if (S_ISDIR(st.st_mode)) {
        reason = "it is a folder, not a file";
    } else if (!S_ISREG(st.st_mode)) {
        reason = "it is not a regular file (a FIFO, a device or a socket)";
    } else {
        got = ::pread(fd, head, sizeof head, 0);
        if (got < 0) reason = std::system_category().message(errno);
    }
    ::close(fd);
    if (got < 0) return -1;
    if (!HasSignature(head, static_cast<std::size_t>(got))) {
        reason = got == 0 ? "the file is empty" : "not an HDF5 file";
        return -1;
    }
    Quiet();
    Id fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    if (!fapl.ok() || H5Pset_file_locking(fapl.get(), false, true) < 0) {
        reason = "HDF5 could not be prepared to read the file";
        return -1;
    }
    // The handle is handed over raw: the callers own it and put it into an Id that closes it.
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, fapl.get());
    if (file < 0) reason = "the file is damaged or cut short (HDF5 cannot open it)";
    return file;
}

// The sweep's arrays of doubles, in the order the reading child hands them back.
constexpr std::vector<double> ResponseFileData::* kArrays[] = {
    &ResponseFileData::frequency,  &ResponseFileData::gainDb, &ResponseFileData::phaseDeg,
    &ResponseFileData::groupDelay, &ResponseFileData::hRe,    &ResponseFileData::hIm,
    &ResponseFileData::snrDb,      &ResponseFileData::referenceAmplitude, &ResponseFileData::responseAmplitude};

// What the reading child hands back: whether it read the sweep, the reason, then the sweep.
// Room for every array at the largest size, and texts to spare.
constexpr std::size_t kResultBytes = 11 * (kMaxResponsePoints + 1) * 8 + (16u << 20);

// Writes the sweep as a plain sequence with no names or tags, so the order is the whole format:
// Take must read the same fields in the same order, and a field added to one has to be added to
// the other.
void Put(ResultWriter& out, const ResponseFileData& d) {
    for (const std::string* s : {&d.kind, &d.calibration, &d.port, &d.outcome, &d.programVersion}) out.Text(*s);
    out.Int(d.formatVersion);
    out.Int(d.created);
    for (const double v : {d.start, d.stop, d.amplitude, d.offset, d.settle}) out.Double(v);
    // An initializer list needs one type, hence the casts; `linear` travels as 0 or 1.
    for (const long long v : {static_cast<long long>(d.points), static_cast<long long>(d.perDecade),
                              static_cast<long long>(d.linear), static_cast<long long>(d.cycles),
                              static_cast<long long>(d.averages), static_cast<long long>(d.referenceInput),
                              static_cast<long long>(d.responseInput), d.started, d.finished})
        out.Int(v);
    for (const auto member : kArrays) out.Doubles(d.*member);
    // The count goes ahead of the flags, so that Take knows how many to read.
    out.Word(d.flags.size());
    for (const std::int32_t f : d.flags) out.Int(f);
}

// The mirror of Put. It returns false when the answer ends early or does not add up; `d` may then
// be partly filled and must be dropped, as OpenResponseFile does.
bool Take(ResultReader& in, ResponseFileData& d) {
    for (std::string* s : {&d.kind, &d.calibration, &d.port, &d.outcome, &d.programVersion}) *s = in.Text();
    d.formatVersion = static_cast<int>(in.Int());
    d.created = in.Int();
    for (double* v : {&d.start, &d.stop, &d.amplitude, &d.offset, &d.settle}) *v = in.Double();
    for (int* v : {&d.points, &d.perDecade}) *v = static_cast<int>(in.Int());
    d.linear = in.Int() != 0;
    for (int* v : {&d.cycles, &d.averages, &d.referenceInput, &d.responseInput}) *v = static_cast<int>(in.Int());
    d.started = in.Int();
    d.finished = in.Int();
    for (const auto member : kArrays) d.*member = in.Doubles();
    const std::uint64_t flags = in.Word();
    // The count is used only if everything up to it was read whole and it is within the limit;
    // otherwise a nonsense count would ask resize for a huge amount of memory.
    if (!in.ok() || flags > kMaxResponsePoints) return false;
    d.flags.resize(flags);
    for (std::int32_t& f : d.flags) f = static_cast<std::int32_t>(in.Int());
    return in.ok();
}

// The reading proper, in whichever process calls it; OpenResponseFile calls it in the child. The
// file stays open until Decode has copied everything out.
bool OpenHere(const std::string& path, ResponseFileData& data, std::string& reason) {
    Id file(OpenFile(path, reason), H5Fclose);
    if (!file.ok()) return false;
    return Decode(file.get(), data, reason);
}

}  // namespace

// The HDF5 library reads the file in a child process: a damaged or crafted file may crash or
// hang it, and must end neither the program nor qel-cli.
bool OpenResponseFile(const std::string& path, ResponseFileData& data, std::string& reason) {
    ResponseFileData read;
    bool loaded = false;
    std::string why;
    const bool childRan = ReadInChild(
        kResultBytes,
        [&](ResultWriter& out) {
            // This function runs in the child, where changes to the caller's variables would be
            // lost. So it uses locals and hands everything back through `out`: a status word, the
            // reason, then the sweep if there is one.
            ResponseFileData d;
            std::string r;
            const bool ok = OpenHere(path, d, r);
            out.Word(ok ? 1 : 0);
            out.Text(r);
            if (ok) Put(out, d);
        },
        [&](ResultReader& in) {
            const bool ok = in.Word() == 1;
            why = in.Text();
            if (!in.ok()) return false;
            // A file the child refused is still a complete answer: true is returned, `why` holds
            // the child's reason, and `loaded` stays false.
            if (!ok) return true;
            // The child's answer is checked again here: it comes from a process that read
            // outside bytes.
            if (!Take(in, read)) return false;
            loaded = CheckResponseData(read, why);
            return true;
        },
        why);
    // Two ways to fail: the child gave no usable answer, or it did and the file was refused there
    // or by the check here. `why` carries the reason for both, and `data` is left untouched.
    if (!childRan || !loaded) {
        reason = why;
        return false;
    }
    data = std::move(read);
    return true;
}

// Looks only at the signature and the format attribute, so true does not mean that the sweep can
// be read. Any failure, such as a missing file or a child that crashed, counts as no, and its
// reason is dropped.
bool IsResponseFile(const std::string& path) {
    bool response = false;
    std::string reason;
    ReadInChild(
        64,
        [&](ResultWriter& out) {
            std::string why;
            Id file(OpenFile(path, why), H5Fclose);
            Reader r;
            std::string format;
            // The condition is the whole chain: the file opened, the format was read, and it is
            // ours. One word is the entire answer, so the 64 bytes asked for above are enough.
            out.Word(file.ok() && r.Text(file.get(), "format", format) && format == kResponseFormat ? 1 : 0);
        },
        [&](ResultReader& in) {
            response = in.Word() == 1;
            return in.ok();
        },
        reason);
    return response;
}
