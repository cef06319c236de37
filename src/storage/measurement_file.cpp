#include "storage/measurement_file.h"

#include <hdf5.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <system_error>

#include "analysis/window.h"
#include "engine/record_units.h"
#include "engine/spectrum_averaging.h"
#include "platform/user_file.h"

#ifndef QEL_PROGRAM_VERSION
#define QEL_PROGRAM_VERSION "unknown"
#endif

namespace {

// The first bytes of every HDF5 file that keeps its superblock at the start, as ours do.
constexpr unsigned char kSignature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};

// Closes an HDF5 identifier when it goes out of scope.
class Id {
public:
    Id(hid_t id, herr_t (*close)(hid_t)) : m_id(id), m_close(close) {}
    ~Id() {
        if (m_id >= 0) m_close(m_id);
    }
    Id(const Id&) = delete;
    Id& operator=(const Id&) = delete;
    hid_t get() const { return m_id; }
    bool ok() const { return m_id >= 0; }

private:
    hid_t m_id;
    herr_t (*m_close)(hid_t);
};

// HDF5 prints its error stack to stderr by default; our callers report the reason themselves.
void Quiet() { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); }

// Files in memory still need names that no other open HDF5 file uses.
std::string MemoryName(const char* what) {
    static std::atomic<unsigned> counter{0};
    return std::string("qel-") + what + "-" + std::to_string(counter.fetch_add(1)) + ".h5";
}

// ---- writing -------------------------------------------------------------------------------

class Writer {
public:
    bool ok = true;

    void IntAttribute(hid_t loc, const char* name, long long value) {
        if (!ok) return;
        Id space(H5Screate(H5S_SCALAR), H5Sclose);
        Id attr(H5Acreate2(loc, name, H5T_STD_I32LE, space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
        const int v = static_cast<int>(value);
        ok = attr.ok() && H5Awrite(attr.get(), H5T_NATIVE_INT, &v) >= 0;
    }

    void TextAttribute(hid_t loc, const char* name, const std::string& value) {
        if (!ok) return;
        Id type(H5Tcopy(H5T_C_S1), H5Tclose);
        ok = type.ok() && H5Tset_size(type.get(), H5T_VARIABLE) >= 0 &&
             H5Tset_cset(type.get(), H5T_CSET_UTF8) >= 0;
        if (!ok) return;
        Id space(H5Screate(H5S_SCALAR), H5Sclose);
        Id attr(H5Acreate2(loc, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
        const char* text = value.c_str();
        ok = attr.ok() && H5Awrite(attr.get(), type.get(), &text) >= 0;
    }

    void Dataset(hid_t loc, const char* name, const std::vector<double>& values, const char* units) {
        if (!ok) return;
        const hsize_t size = values.size();
        Id space(H5Screate_simple(1, &size, nullptr), H5Sclose);
        Id set(H5Dcreate2(loc, name, H5T_IEEE_F64LE, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
               H5Dclose);
        ok = set.ok() && H5Dwrite(set.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0;
        TextAttribute(set.get(), "units", units);
    }

    void Channel(hid_t file, const char* name, const std::vector<double>& volts, const std::vector<double>& spectrum) {
        if (!ok) return;
        Id group(H5Gcreate2(file, name, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
        ok = group.ok();
        Dataset(group.get(), "volts", volts, record_units::kVolts);
        Dataset(group.get(), "spectrum", spectrum, record_units::kSpectralDensity);
    }
};

// ---- reading -------------------------------------------------------------------------------

class Reader {
public:
    std::string reason;

    bool Fail(const std::string& why) {
        if (reason.empty()) reason = why;
        return false;
    }

    bool IntAttribute(hid_t loc, const char* where, const char* name, int& value) {
        if (H5Aexists(loc, name) <= 0) return Fail(Missing(where, name));
        Id attr(H5Aopen(loc, name, H5P_DEFAULT), H5Aclose);
        Id type(attr.ok() ? H5Aget_type(attr.get()) : -1, H5Tclose);
        if (!type.ok() || H5Tget_class(type.get()) != H5T_INTEGER || !Single(attr.get()))
            return Fail(Named(where, name) + " is not a whole number");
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
            Id memory(H5Tcopy(H5T_C_S1), H5Tclose);
            H5Tset_size(memory.get(), H5T_VARIABLE);
            H5Tset_cset(memory.get(), H5Tget_cset(type.get()));
            char* text = nullptr;
            if (H5Aread(attr.get(), memory.get(), &text) < 0) return Fail(Unreadable(where, name));
            value = text != nullptr ? text : "";
            H5free_memory(text);
            return true;
        }
        // Fixed-length texts, as some tools write them: NUL-padded or space-padded.
        const std::size_t size = H5Tget_size(type.get());
        std::string buffer(size, '\0');
        if (size > 0 && H5Aread(attr.get(), type.get(), buffer.data()) < 0) return Fail(Unreadable(where, name));
        buffer.resize(std::strlen(buffer.c_str()));
        while (!buffer.empty() && buffer.back() == ' ') buffer.pop_back();
        value = buffer;
        return true;
    }

    bool Dataset(hid_t file, const char* path, std::size_t expected, std::vector<double>& values) {
        if (H5Lexists(file, path, H5P_DEFAULT) <= 0) return Fail(std::string("the dataset ") + path + " is missing");
        Id set(H5Dopen2(file, path, H5P_DEFAULT), H5Dclose);
        if (!set.ok()) return Fail(std::string(path) + " is not a dataset");
        Id type(H5Dget_type(set.get()), H5Tclose);
        if (!type.ok() || H5Tget_class(type.get()) != H5T_FLOAT || H5Tget_size(type.get()) != 8)
            return Fail(std::string(path) + " does not hold 64-bit floating-point numbers");
        Id space(H5Dget_space(set.get()), H5Sclose);
        hsize_t size = 0;
        if (!space.ok() || H5Sget_simple_extent_ndims(space.get()) != 1 ||
            H5Sget_simple_extent_dims(space.get(), &size, nullptr) != 1)
            return Fail(std::string(path) + " is not a list of numbers");
        if (size != expected)
            return Fail(std::string(path) + " holds " + std::to_string(size) + " values where samples_per_block asks for " +
                        std::to_string(expected));
        std::vector<double> read(expected);
        if (expected > 0 && H5Dread(set.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, read.data()) < 0)
            return Fail("the file is damaged: " + std::string(path) + " cannot be read");
        values = std::move(read);
        return true;
    }

    bool Time(hid_t loc, const char* where, const char* name, long long& value) {
        std::string text;
        if (!TextAttribute(loc, where, name, text)) return false;
        if (!ParseIsoTimeUtc(text, value)) return Fail(Named(where, name) + " \"" + text + "\" is not an ISO 8601 time");
        return true;
    }

private:
    static bool Single(hid_t attr) {
        Id space(H5Aget_space(attr), H5Sclose);
        return space.ok() && H5Sget_simple_extent_npoints(space.get()) == 1;
    }
    static std::string Named(const char* where, const char* name) {
        return std::string("the attribute ") + where + name;
    }
    static std::string Missing(const char* where, const char* name) { return Named(where, name) + " is missing"; }
    static std::string Unreadable(const char* where, const char* name) {
        return "the file is damaged: " + Named(where, name) + " cannot be read";
    }
};

// The run's window and averaging mode are stored as the command line's words, which other
// tools can read without a table of numbers.
std::string WindowKeyOf(int window) {
    WindowKind kind = WindowKind::kRectangular;
    WindowFromInt(window, kind);
    return WindowKey(kind);
}
std::string AveragingKeyOf(int averaging) {
    AveragingMode mode = AveragingMode::kLinear;
    AveragingFromInt(averaging, mode);
    return AveragingKey(mode);
}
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
    if (!parse(word, value)) return r.Fail("the attribute run/" + std::string(name) + " \"" + word + "\" names nothing known");
    return true;
}

bool HasSignature(const std::vector<std::uint8_t>& image) {
    return image.size() >= sizeof kSignature && std::memcmp(image.data(), kSignature, sizeof kSignature) == 0;
}

OpenOutcome Decode(hid_t file, MeasurementData& data, MeasurementFileInfo* info, std::string& reason) {
    Reader r;
    MeasurementFileInfo read;
    std::string format;
    if (!r.TextAttribute(file, "/", "format", format)) {
        reason = "not a QEL measurement file (" + r.reason + ")";
        return OpenOutcome::Failed;
    }
    if (format != kMeasurementFormat) {
        reason = "not a QEL measurement file (its format is \"" + format + "\")";
        return OpenOutcome::Failed;
    }
    if (!r.IntAttribute(file, "/", "format_version", read.formatVersion)) {
        reason = r.reason;
        return OpenOutcome::Failed;
    }
    if (read.formatVersion > kMeasurementFormatVersion) {
        reason = "written by a newer version of QEL (format_version " + std::to_string(read.formatVersion) +
                 "; this version reads up to " + std::to_string(kMeasurementFormatVersion) + ")";
        return OpenOutcome::Failed;
    }
    if (read.formatVersion < 1) {
        reason = "format_version " + std::to_string(read.formatVersion) + " is not a version of this format";
        return OpenOutcome::Failed;
    }
    r.TextAttribute(file, "/", "program_version", read.programVersion) && r.Time(file, "/", "created", read.created);
    if (!r.reason.empty()) {
        reason = r.reason;
        return OpenOutcome::Failed;
    }

    if (H5Lexists(file, "run", H5P_DEFAULT) <= 0) {
        reason = "the group run is missing";
        return OpenOutcome::Failed;
    }
    Id run(H5Gopen2(file, "run", H5P_DEFAULT), H5Gclose);
    if (!run.ok()) {
        reason = "run is not a group";
        return OpenOutcome::Failed;
    }
    MeasurementData m;
    const hid_t g = run.get();
    const bool settings = r.IntAttribute(g, "run/", "rate", m.rate) &&
                          r.IntAttribute(g, "run/", "samples_per_block", m.samplesPerBlock) &&
                          r.IntAttribute(g, "run/", "input1", m.input1) && r.IntAttribute(g, "run/", "input2", m.input2) &&
                          r.IntAttribute(g, "run/", "averages_requested", m.averagesRequested) &&
                          r.IntAttribute(g, "run/", "averages_done", m.averagesDone) &&
                          r.IntAttribute(g, "run/", "status", m.status) && r.TextAttribute(g, "run/", "port", m.port) &&
                          r.Time(g, "run/", "started", m.started) && r.Time(g, "run/", "finished", m.finished);
    if (!settings) {
        reason = r.reason;
        return OpenOutcome::Failed;
    }
    // Files written before spectra had windows and averaging modes hold neither: rectangular
    // and linear is what their spectra were made with.
    if (!RunWordAttribute(r, g, "window", m.window, &WindowIndexOf) ||
        !RunWordAttribute(r, g, "averaging", m.averaging, &AveragingIndexOf)) {
        reason = r.reason;
        return OpenOutcome::Failed;
    }
    // The settings first: sizes below are only trusted once N is one the record can hold.
    MeasurementData sizesOnly = m;
    const std::size_t n = static_cast<std::size_t>(m.samplesPerBlock);
    sizesOnly.time.resize(n);
    sizesOnly.frequency.resize(n / 2);
    sizesOnly.volts1.resize(n);
    sizesOnly.spectrum1.resize(n / 2);
    if (m.input1 != 0 && m.input2 != 0) {
        sizesOnly.volts2.resize(n);
        sizesOnly.spectrum2.resize(n / 2);
    }
    if (!CheckMeasurement(sizesOnly, reason)) return OpenOutcome::Failed;

    const bool arrays = r.Dataset(file, "time", n, m.time) && r.Dataset(file, "frequency", n / 2, m.frequency) &&
                        r.Dataset(file, "channel1/volts", n, m.volts1) &&
                        r.Dataset(file, "channel1/spectrum", n / 2, m.spectrum1) &&
                        (!m.TwoChannels() || (r.Dataset(file, "channel2/volts", n, m.volts2) &&
                                              r.Dataset(file, "channel2/spectrum", n / 2, m.spectrum2)));
    // Older files have no cross-spectrum and open as before; one that has it must have it whole.
    const bool cross = !arrays || H5Lexists(file, "cross", H5P_DEFAULT) <= 0 ||
                       (m.TwoChannels() ? r.Dataset(file, "cross/spectrum_re", n / 2, m.crossRe) &&
                                              r.Dataset(file, "cross/spectrum_im", n / 2, m.crossIm)
                                        : r.Fail("the group cross is in a file of one channel"));
    if (!arrays || !cross) {
        reason = r.reason;
        return OpenOutcome::Failed;
    }
    if (!CheckMeasurement(m, reason)) return OpenOutcome::Failed;
    data = std::move(m);
    if (info) *info = read;
    return OpenOutcome::Loaded;
}

}  // namespace

bool EncodeMeasurement(const MeasurementData& data, long long created, std::vector<std::uint8_t>& image,
                       std::string& reason) {
    if (!CheckMeasurement(data, reason)) return false;
    Quiet();
    const std::size_t payload = (data.time.size() + data.frequency.size() + data.volts1.size() +
                                 data.spectrum1.size() + data.volts2.size() + data.spectrum2.size() +
                                 data.crossRe.size() + data.crossIm.size()) *
                                sizeof(double);
    Id fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    // The whole file in one memory block, never on disk: the bytes go out through the safe
    // writer. One increment that holds everything spares the driver its reallocations.
    if (!fapl.ok() || H5Pset_fapl_core(fapl.get(), payload + (64u << 10), 0) < 0) {
        reason = "HDF5 could not prepare a file in memory";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    {
        const std::string name = MemoryName("save");
        Id file(H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl.get()), H5Fclose);
        Writer w;
        w.ok = file.ok();
        const hid_t f = file.get();
        w.TextAttribute(f, "format", kMeasurementFormat);
        w.IntAttribute(f, "format_version", kMeasurementFormatVersion);
        w.TextAttribute(f, "program_version", QEL_PROGRAM_VERSION);
        w.TextAttribute(f, "created", IsoTimeUtc(created));
        if (w.ok) {
            Id run(H5Gcreate2(f, "run", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
            w.ok = run.ok();
            const hid_t g = run.get();
            w.IntAttribute(g, "rate", data.rate);
            w.IntAttribute(g, "samples_per_block", data.samplesPerBlock);
            w.IntAttribute(g, "input1", data.input1);
            w.IntAttribute(g, "input2", data.input2);
            w.IntAttribute(g, "averages_requested", data.averagesRequested);
            w.IntAttribute(g, "averages_done", data.averagesDone);
            w.IntAttribute(g, "status", data.status);
            w.TextAttribute(g, "port", data.port);
            w.TextAttribute(g, "window", WindowKeyOf(data.window));
            w.TextAttribute(g, "averaging", AveragingKeyOf(data.averaging));
            w.TextAttribute(g, "started", IsoTimeUtc(data.started));
            w.TextAttribute(g, "finished", IsoTimeUtc(data.finished));
        }
        w.Dataset(f, "time", data.time, record_units::kSeconds);
        w.Dataset(f, "frequency", data.frequency, record_units::kHertz);
        w.Channel(f, "channel1", data.volts1, data.spectrum1);
        if (data.TwoChannels()) w.Channel(f, "channel2", data.volts2, data.spectrum2);
        if (!data.crossRe.empty() && w.ok) {
            Id cross(H5Gcreate2(f, "cross", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
            w.ok = cross.ok();
            w.Dataset(cross.get(), "spectrum_re", data.crossRe, record_units::kSpectralDensity);
            w.Dataset(cross.get(), "spectrum_im", data.crossIm, record_units::kSpectralDensity);
        }
        if (w.ok) w.ok = H5Fflush(f, H5F_SCOPE_LOCAL) >= 0;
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

OpenOutcome DecodeMeasurement(const std::vector<std::uint8_t>& image, MeasurementData& data,
                              MeasurementFileInfo* info, std::string& reason) {
    if (image.empty()) return OpenOutcome::Empty;
    if (!HasSignature(image)) {
        reason = "not an HDF5 file";
        return OpenOutcome::Failed;
    }
    Quiet();
    Id fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    if (!fapl.ok() || H5Pset_fapl_core(fapl.get(), 1u << 20, 0) < 0 ||
        H5Pset_file_image(fapl.get(), const_cast<std::uint8_t*>(image.data()), image.size()) < 0) {
        reason = "HDF5 could not take the file into memory";
        return OpenOutcome::Failed;
    }
    const std::string name = MemoryName("open");
    Id file(H5Fopen(name.c_str(), H5F_ACC_RDONLY, fapl.get()), H5Fclose);
    if (!file.ok()) {
        reason = "the file is damaged or cut short (HDF5 cannot open it)";
        return OpenOutcome::Failed;
    }
    return Decode(file.get(), data, info, reason);
}

bool SaveMeasurementFile(const std::string& path, const MeasurementData& data, std::string& reason) {
    std::vector<std::uint8_t> image;
    if (!EncodeMeasurement(data, std::time(nullptr), image, reason)) return false;
    const UserFileResult written =
        WriteUserFile(path, [&](int fd) { return WriteAllBytes(fd, image.data(), image.size()); });
    if (!written.ok) reason = written.reason;
    return written.ok;
}

OpenOutcome OpenMeasurementFile(const std::string& path, MeasurementData& data, MeasurementFileInfo* info,
                                std::string& reason) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = std::system_category().message(errno != 0 ? errno : ENOENT);
        return OpenOutcome::Failed;
    }
    char head[sizeof kSignature];
    in.read(head, sizeof head);
    const std::streamsize got = in.gcount();
    in.clear();  // a file shorter than the signature is not an error yet
    if (got == 0) return OpenOutcome::Empty;
    // Not HDF5: said without reading the rest, however large the file is.
    if (got < static_cast<std::streamsize>(sizeof kSignature) || std::memcmp(head, kSignature, sizeof head) != 0) {
        reason = "not an HDF5 file";
        return OpenOutcome::Failed;
    }
    in.close();
    // HDF5 reads the file itself, straight into the arrays: no copy of the whole file in
    // memory first. Read-only, and without the lock HDF5 would take (which fails on some
    // network file systems and would keep another program from writing its own copy).
    Quiet();
    Id fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    if (!fapl.ok() || H5Pset_file_locking(fapl.get(), false, true) < 0) {
        reason = "HDF5 could not be prepared to read the file";
        return OpenOutcome::Failed;
    }
    Id file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, fapl.get()), H5Fclose);
    if (!file.ok()) {
        reason = "the file is damaged or cut short (HDF5 cannot open it)";
        return OpenOutcome::Failed;
    }
    return Decode(file.get(), data, info, reason);
}

std::string IsoTimeUtc(long long secondsSince1970) {
    if (secondsSince1970 == 0) return {};
    const std::time_t t = static_cast<std::time_t>(secondsSince1970);
    std::tm parts{};
    if (::gmtime_r(&t, &parts) == nullptr) return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

bool ParseIsoTimeUtc(const std::string& text, long long& secondsSince1970) {
    if (text.empty()) {
        secondsSince1970 = 0;
        return true;
    }
    std::tm parts{};
    char zone = 0;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &zone, &consumed) != 7 ||
        zone != 'Z' || static_cast<std::size_t>(consumed) != text.size()) {
        return false;
    }
    if (parts.tm_mon < 1 || parts.tm_mon > 12 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23 ||
        parts.tm_min > 59 || parts.tm_sec > 60) {
        return false;
    }
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    secondsSince1970 = static_cast<long long>(::timegm(&parts));
    return true;
}
