#include "storage/measurement_file.h"

#include <fcntl.h>
#include <hdf5.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <system_error>

#include "analysis/window.h"
#include "engine/measurement_record.h"
#include "engine/record_units.h"
#include "engine/spectrum_averaging.h"
#include "platform/user_file.h"
#include "storage/hdf5_handle.h"
#include "storage/measurement_layout.h"
#include "storage/measurement_reader.h"

#ifndef QEL_PROGRAM_VERSION
#define QEL_PROGRAM_VERSION "unknown"
#endif

namespace {

using h5::Id;
using h5::kSignature;
using h5::Quiet;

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
        ok = h5::WriteTextAttribute(loc, name, value);
    }

    void Dataset(hid_t loc, const char* name, const Values& values, const char* units) {
        if (!ok) return;
        const hsize_t size = values.size();
        Id space(H5Screate_simple(1, &size, nullptr), H5Sclose);
        Id set(H5Dcreate2(loc, name, H5T_IEEE_F64LE, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
               H5Dclose);
        ok = set.ok() &&
             H5Dwrite(set.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0;
        TextAttribute(set.get(), "units", units);
    }

    // The datasets of `data` in the table's order, each group made before its first dataset.
    void Datasets(hid_t file, const MeasurementData& data) {
        Id group(-1, H5Gclose);
        std::string groupName;
        for (const MeasurementDataset& set : kMeasurementDatasets) {
            if (!ok) return;
            if (set.secondChannel && !data.TwoChannels()) continue;
            if (set.optional && (data.*set.values).empty()) continue;
            hid_t loc = file;
            if (*set.group != '\0') {
                if (groupName != set.group) {
                    group.Reset(H5Gcreate2(file, set.group, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
                    groupName = set.group;
                    ok = group.ok();
                }
                loc = group.get();
            }
            Dataset(loc, set.name, data.*set.values, set.units);
        }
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

// Everything of a measurement file into the open HDF5 file `f`. false when HDF5 fails.
bool WriteMeasurement(hid_t f, const MeasurementData& data, long long created) {
    Writer w;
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
    w.Datasets(f, data);
    return w.ok;
}

// HDF5 writes straight into the regular file open on `fd` (the safe writer's temporary file,
// or the target itself), with its own POSIX driver: the numbers go from the arrays to the
// file without a copy in memory first. HDF5 opens files only by name, so the descriptor is
// named through /proc/self/fd. false, with nothing written that matters, when that is not
// possible (no /proc, a file only we may not reopen for writing): the caller then writes an
// image instead.
bool WriteDirect(int fd, const MeasurementData& data, long long created) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    Id fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    if (!fapl.ok() || H5Pset_fapl_sec2(fapl.get()) < 0 || H5Pset_file_locking(fapl.get(), false, true) < 0)
        return false;
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    const hid_t file = H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl.get());
    if (file < 0) return false;
    const bool written = WriteMeasurement(file, data, created);
    return H5Fclose(file) >= 0 && written;
}

// ---- reading -------------------------------------------------------------------------------

bool HasSignature(const std::uint8_t* bytes, std::size_t size) {
    return size >= sizeof kSignature && std::memcmp(bytes, kSignature, sizeof kSignature) == 0;
}


// The bytes of a file to read: an open descriptor of a regular file, or an image in memory.
struct Source {
    int fd = -1;
    const std::uint8_t* image = nullptr;
    std::uint64_t size = 0;
};

bool ReadAt(const Source& source, void* to, std::uint64_t bytes, std::uint64_t offset) {
    if (offset > source.size || bytes > source.size - offset) return false;
    if (source.fd < 0) {
        std::memcpy(to, source.image + offset, bytes);
        return true;
    }
    auto* p = static_cast<char*>(to);
    while (bytes > 0) {
        const ssize_t got = ::pread(source.fd, p, bytes, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // an error, or the file got shorter since it was checked
        p += got;
        bytes -= static_cast<std::uint64_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// `count` doubles from `offset` of the file into `values`, through a small buffer that stays
// in the cache: appending to reserved room writes each value once, where sizing the array
// first would write every byte twice (zeros, then the values).
bool ReadValues(const Source& source, std::uint64_t offset, std::size_t count, Values& values) {
    values.clear();
    values.reserve(count);
    if (source.fd < 0) {
        if (offset > source.size || count * sizeof(double) > source.size - offset) return false;
        const auto* from = reinterpret_cast<const double*>(source.image + offset);
        values.insert(values.end(), from, from + count);
        return true;
    }
    constexpr std::size_t kBlock = 16384;  // 128 KiB
    const auto block = std::make_unique_for_overwrite<double[]>(kBlock);
    for (std::size_t done = 0; done < count;) {
        const std::size_t take = std::min(kBlock, count - done);
        if (!ReadAt(source, block.get(), take * sizeof(double), offset + done * sizeof(double))) return false;
        values.insert(values.end(), block.get(), block.get() + take);
        done += take;
    }
    return true;
}

// The arrays where the child said they are, into `m` (which holds the checked settings).
bool Assemble(const ReadResult& result, const Source& source, const std::uint8_t* area, MeasurementData& m,
              std::string& reason) {
    for (std::size_t i = 0; i < kMeasurementDatasetCount; ++i) {
        const MeasurementDataset& set = kMeasurementDatasets[i];
        const DatasetPlace& place = result.places[i];
        const std::size_t expected = ValuesOf(set, static_cast<std::size_t>(m.samplesPerBlock));
        if (set.secondChannel && !m.TwoChannels()) continue;
        if (set.optional && place.kind == DatasetPlace::Kind::Absent) continue;
        if (place.kind == DatasetPlace::Kind::Absent || place.count != expected || expected > MAX_SAMPLES) {
            reason = kLibraryStoppedReason;
            return false;
        }
        Values& values = m.*set.values;
        if (place.kind == DatasetPlace::Kind::InArea) {
            if (place.offset != ReaderSlotOffset(i)) {
                reason = kLibraryStoppedReason;
                return false;
            }
            const auto* from = reinterpret_cast<const double*>(area + place.offset);
            values.clear();
            values.reserve(expected);
            values.insert(values.end(), from, from + expected);
            continue;
        }
        if (!ReadValues(source, place.offset, expected, values)) {
            reason = "the file is damaged or cut short (" + std::string(set.path) + " cannot be read)";
            return false;
        }
        if (place.bigEndian) {
            for (double& v : values) {
                std::uint64_t bits;
                std::memcpy(&bits, &v, sizeof bits);
                bits = __builtin_bswap64(bits);
                std::memcpy(&v, &bits, sizeof bits);
            }
        }
    }
    return CheckMeasurement(m, reason);
}

// Parses the file in a child process (the HDF5 library on outside bytes may crash or hang),
// then reads the plain arrays from where the child found them.
OpenOutcome ReadIsolated(const Source& source, MeasurementData& data, MeasurementFileInfo* info,
                         std::string& reason) {
    // The record's arrays are most of the program's memory, and the child never reads them.
    static const bool recordKeptOut = (KeepOutOfChildren(&theRecord, sizeof theRecord), true);
    (void)recordKeptOut;
    try {
        SharedArea area(ReaderAreaBytes());
        if (!area.ok()) {
            reason = "there is not enough memory to read it";
            return OpenOutcome::Failed;
        }
        const ChildEnd end = RunInChild(
            [&] {
                const std::uint8_t* bytes = source.image;
                if (source.fd >= 0) {
                    void* mapped =
                        ::mmap(nullptr, source.size, PROT_READ | PROT_WRITE, MAP_PRIVATE, source.fd, 0);
                    if (mapped == MAP_FAILED) {
                        ReadResult failed;
                        failed.reason = std::system_category().message(errno);
                        StoreResult(failed, area.data());
                        return;
                    }
                    bytes = static_cast<const std::uint8_t*>(mapped);
                }
                StoreResult(ReadMeasurementImage(bytes, source.size, area.data()), area.data());
            },
            [&] {
                // The mapping of the file is the child's too.
                ChildLimits limits = MeasurementReaderLimits();
                if (source.fd >= 0) limits.memoryBytes += source.size;
                return limits;
            }());
        ReadResult result;
        if (end == ChildEnd::NotStarted) {
            reason = "no process could be started to read it (" + std::system_category().message(errno) + ")";
            return OpenOutcome::Failed;
        }
        if (end != ChildEnd::Finished || !LoadResult(area.data(), result)) {
            reason = kLibraryStoppedReason;
            return OpenOutcome::Failed;
        }
        if (result.outcome != OpenOutcome::Loaded) {
            reason = result.reason;
            return OpenOutcome::Failed;
        }
        MeasurementData m = std::move(result.settings);
        if (!Assemble(result, source, area.data(), m, reason)) return OpenOutcome::Failed;
        data = std::move(m);
        if (info) *info = result.info;
        return OpenOutcome::Loaded;
    } catch (const std::bad_alloc&) {
        reason = "there is not enough memory to read it";
        return OpenOutcome::Failed;
    }
}

}  // namespace

bool EncodeMeasurement(const MeasurementData& data, long long created, std::vector<std::uint8_t>& image,
                       std::string& reason) {
    if (!CheckMeasurement(data, reason)) return false;
    Quiet();
    const std::size_t payload =
        (data.time.size() + data.frequency.size() + data.volts1.size() + data.spectrum1.size() +
         data.volts2.size() + data.spectrum2.size() + data.crossRe.size() + data.crossIm.size()) *
        sizeof(double);
    Id fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    // The whole file in one memory block, never on disk. One increment that holds everything
    // spares the driver its reallocations.
    if (!fapl.ok() || H5Pset_fapl_core(fapl.get(), payload + (64u << 10), 0) < 0) {
        reason = "HDF5 could not prepare a file in memory";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    {
        const std::string name = MemoryName("save");
        Id file(H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl.get()), H5Fclose);
        bool ok = file.ok() && WriteMeasurement(file.get(), data, created) &&
                  H5Fflush(file.get(), H5F_SCOPE_LOCAL) >= 0;
        const ssize_t size = ok ? H5Fget_file_image(file.get(), nullptr, 0) : -1;
        if (size > 0) {
            bytes.resize(static_cast<std::size_t>(size));
            ok = H5Fget_file_image(file.get(), bytes.data(), bytes.size()) == size;
        } else {
            ok = false;
        }
        if (!ok) {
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
    if (!HasSignature(image.data(), image.size())) {
        reason = "not an HDF5 file";
        return OpenOutcome::Failed;
    }
    Source source;
    source.image = image.data();
    source.size = image.size();
    return ReadIsolated(source, data, info, reason);
}

bool SaveMeasurementFile(const std::string& path, const MeasurementData& data, std::string& reason) {
    if (!CheckMeasurement(data, reason)) return false;
    Quiet();
    const long long created = std::time(nullptr);
    std::string imageReason;
    const UserFileResult written = WriteUserFile(path, [&](int fd) {
        if (WriteDirect(fd, data, created)) return 0;
        // A FIFO, a terminal, or a file HDF5 cannot reopen: the whole file built in memory.
        if (::ftruncate(fd, 0) != 0 && errno != EINVAL) return errno;
        std::vector<std::uint8_t> image;
        if (!EncodeMeasurement(data, created, image, imageReason)) return ENOMEM;
        return WriteAllBytes(fd, image.data(), image.size());
    });
    if (!written.ok) reason = !imageReason.empty() ? imageReason : written.reason;
    return written.ok;
}

OpenOutcome OpenMeasurementFile(const std::string& path, MeasurementData& data, MeasurementFileInfo* info,
                                std::string& reason) {
    // One descriptor for every look at the file, so that what was checked is what is read.
    // Without waiting: a FIFO would otherwise block the open until someone writes to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        reason = std::system_category().message(errno);
        return OpenOutcome::Failed;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = std::system_category().message(errno);
        return OpenOutcome::Failed;
    }
    if (S_ISDIR(st.st_mode)) {
        reason = "it is a folder, not a file";
        return OpenOutcome::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "it is not a regular file (a FIFO, a device or a socket)";
        return OpenOutcome::Failed;
    }
    if (st.st_size == 0) return OpenOutcome::Empty;
    // Not HDF5: said without reading the rest, however large the file is.
    std::uint8_t head[sizeof kSignature] = {};
    Source source;
    source.fd = fd;
    source.size = static_cast<std::uint64_t>(st.st_size);
    if (!ReadAt(source, head, std::min<std::uint64_t>(sizeof head, source.size), 0) ||
        !HasSignature(head, std::min<std::uint64_t>(sizeof head, source.size))) {
        reason = "not an HDF5 file";
        return OpenOutcome::Failed;
    }
    return ReadIsolated(source, data, info, reason);
}

ChildLimits& MeasurementReaderLimits() {
    static ChildLimits limits;
    return limits;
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
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &zone, &consumed) != 7 ||
        zone != 'Z' || static_cast<std::size_t>(consumed) != text.size()) {
        return false;
    }
    if (parts.tm_mon < 1 || parts.tm_mon > 12 || parts.tm_mday < 1 || parts.tm_mday > 31 ||
        parts.tm_hour > 23 || parts.tm_min > 59 || parts.tm_sec > 60) {
        return false;
    }
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    secondsSince1970 = static_cast<long long>(::timegm(&parts));
    return true;
}
