// Pins down opening damaged and crafted measurement files: every one is refused with its reason,
// nothing is read from another file or from anything but a regular file, sizes are checked
// before anything is allocated, compressed data never inflates beyond the dataset, and a fault
// of the HDF5 library itself ends only the reading child. Layouts another HDF5 writer may
// choose (chunks, deflate, shuffle, checksums, big-endian doubles, compact storage) still read.
#include <gtest/gtest.h>
#include <hdf5.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/measurement_data.h"
#include "storage/measurement_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int kN = 2048;
constexpr const char* kStopped = "the file is damaged (the HDF5 library stopped on it)";

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryLimited = false;  // the child gets no address-space limit under sanitizers
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kMemoryLimited = false;
#else
constexpr bool kMemoryLimited = true;
#endif
#else
constexpr bool kMemoryLimited = true;
#endif

// A two-channel measurement of N = 2048 with distinct values in every array.
MeasurementData Sample() {
    MeasurementData m;
    m.rate = 10000;
    m.samplesPerBlock = kN;
    m.input1 = 1;
    m.input2 = 5;
    m.averagesRequested = 2;
    m.averagesDone = 2;
    m.status = 1;
    m.port = "SIM";
    for (int i = 0; i < kN; ++i) {
        m.time.push_back(i / 10000.0);
        m.volts1.push_back(std::sin(0.1 * i));
        m.volts2.push_back(-3e-4 * std::cos(0.05 * i));
        if (i < kN / 2) {
            m.frequency.push_back(i * 10000.0 / kN);
            m.spectrum1.push_back(1e-9 / (1 + i));
            m.spectrum2.push_back(2e-12 * (2 + i % 7));
        }
    }
    return m;
}

// Changes a file with the HDF5 library, as another program might have.
void Rewrite(const std::string& path, const std::function<void(hid_t file)>& change) {
    const hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    ASSERT_GE(f, 0) << path;
    change(f);
    H5Fclose(f);
}

void SetInt(hid_t file, const char* object, const char* name, int value) {
    const hid_t o = H5Oopen(file, object, H5P_DEFAULT);
    const hid_t a = H5Aopen(o, name, H5P_DEFAULT);
    EXPECT_GE(H5Awrite(a, H5T_NATIVE_INT, &value), 0);
    H5Aclose(a);
    H5Oclose(o);
}

// Puts a dataset of `count` values made with `dcpl` and `type` where `path` was; writes
// `values` (converted to the type) unless there are none.
void Replace(hid_t file, const char* path, hid_t type, hid_t dcpl, hsize_t count, const double* values,
             const hsize_t* maxCount = nullptr) {
    H5Ldelete(file, path, H5P_DEFAULT);
    const hid_t space = H5Screate_simple(1, &count, maxCount);
    const hid_t d = H5Dcreate2(file, path, type, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
    ASSERT_GE(d, 0) << path;
    if (values != nullptr) {
        EXPECT_GE(H5Dwrite(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values), 0);
    }
    H5Dclose(d);
    H5Sclose(space);
}

// A deflate stream that inflates to `bytes` zero bytes.
std::vector<unsigned char> Deflated(std::size_t bytes) {
    const std::vector<unsigned char> zeros(bytes, 0);
    uLongf size = compressBound(bytes);
    std::vector<unsigned char> out(size);
    EXPECT_EQ(compress2(out.data(), &size, zeros.data(), bytes, 9), Z_OK);
    out.resize(size);
    return out;
}

class MeasurementReader : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/qel-reader-test-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_dir = name;
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        std::string reason;
        ASSERT_TRUE(SaveMeasurementFile(Path("good.qel"), Sample(), reason)) << reason;
        // Bytes another file holds, which must never be read as a measurement.
        std::ofstream(Path("secret.bin"), std::ios::binary) << std::string(kN * 8, 'S');
        ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    // A copy of the good file under `name`, changed by `change`.
    std::string Spoiled(const std::string& name, const std::function<void(hid_t)>& change) {
        const std::string path = Path(name);
        fs::copy_file(Path("good.qel"), path);
        Rewrite(path, change);
        return path;
    }

    fs::path m_dir;
};

TEST_F(MeasurementReader, DamagedAndCraftedFilesAreRefusedWithTheirReason) {
    const Values values = Sample().volts1;
    const std::string other = Path("good.qel");
    const std::string secret = Path("secret.bin");
    const std::string fifo = Path("fifo");
    const auto externalLink = [&](const std::string& target) {
        return [target](hid_t f) {
            H5Ldelete(f, "channel1/volts", H5P_DEFAULT);
            H5Lcreate_external(target.c_str(), "/channel1/volts", f, "channel1/volts", H5P_DEFAULT,
                               H5P_DEFAULT);
        };
    };
    const auto externalStorage = [&](const std::string& target) {
        return [target](hid_t f) {
            const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
            H5Pset_external(dcpl, target.c_str(), 0, kN * 8);
            Replace(f, "channel1/volts", H5T_IEEE_F64LE, dcpl, kN, nullptr);
            H5Pclose(dcpl);
        };
    };
    const auto chunked = [](hsize_t chunk, bool deflate) {
        const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(dcpl, 1, &chunk);
        if (deflate) H5Pset_deflate(dcpl, 6);
        return dcpl;
    };

    struct Case {
        std::string name;
        std::function<std::string()> make;  // makes the file to open, returns its path
        std::string reason;                 // part of the reason given
    };
    const auto spoil = [&](const std::string& name, std::function<void(hid_t)> change,
                           const std::string& reason) {
        std::string file = name + ".qel";
        std::replace(file.begin(), file.end(), '/', '_');
        return Case{name, [this, file, change] { return Spoiled(file, change); }, reason};
    };
    const auto samples = [&](int n) { return [n](hid_t f) { SetInt(f, "run", "samples_per_block", n); }; };
    const std::vector<Case> cases = {
        // N before anything is sized from it.
        spoil("samples -1", samples(-1), "samples_per_block -1 is outside 64 to 1048576"),
        spoil("samples -1024", samples(-1024), "samples_per_block -1024 is outside 64 to 1048576"),
        spoil("samples INT32_MIN", samples(INT32_MIN),
              "samples_per_block -2147483648 is outside 64 to 1048576"),
        spoil("samples INT32_MAX", samples(INT32_MAX),
              "samples_per_block 2147483647 is outside 64 to 1048576"),
        spoil("samples 2^30", samples(1 << 30), "samples_per_block 1073741824 is outside 64 to 1048576"),
        spoil("samples 2^26", samples(1 << 26), "samples_per_block 67108864 is outside 64 to 1048576"),
        spoil("samples 3000", samples(3000), "samples_per_block 3000 is not a power of two"),
        // Nothing is read from another file, however it is named.
        spoil("external link", externalLink(other), "channel1/volts refers to another file"),
        spoil("external link to a FIFO", externalLink(fifo), "channel1/volts refers to another file"),
        spoil("external link to /dev/zero", externalLink("/dev/zero"),
              "channel1/volts refers to another file"),
        spoil(
            "run as an external link",
            [&](hid_t f) {
                H5Ldelete(f, "run", H5P_DEFAULT);
                H5Lcreate_external(other.c_str(), "/run", f, "run", H5P_DEFAULT, H5P_DEFAULT);
            },
            "run refers to another file"),
        spoil(
            "soft link",
            [](hid_t f) {
                H5Ldelete(f, "channel1/volts", H5P_DEFAULT);
                H5Lcreate_soft("/channel2/volts", f, "channel1/volts", H5P_DEFAULT, H5P_DEFAULT);
            },
            "channel1/volts is a link, not the dataset itself"),
        spoil("external storage", externalStorage(secret), "channel1/volts refers to another file"),
        spoil("external storage in a FIFO", externalStorage(fifo), "channel1/volts refers to another file"),
        spoil("external storage in /dev/zero", externalStorage("/dev/zero"),
              "channel1/volts refers to another file"),
        spoil(
            "virtual dataset",
            [&](hid_t f) {
                const hsize_t n = kN;
                const hid_t space = H5Screate_simple(1, &n, nullptr);
                const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
                H5Pset_virtual(dcpl, space, other.c_str(), "/channel2/volts", space);
                Replace(f, "channel1/volts", H5T_IEEE_F64LE, dcpl, kN, nullptr);
                H5Pclose(dcpl);
                H5Sclose(space);
            },
            "channel1/volts refers to another file"),
        // Only a regular file, looked at without waiting.
        {"a FIFO as the path", [&] { return fifo; }, "it is not a regular file"},
        {"a folder as the path", [&] { return m_dir.string(); }, "it is a folder, not a file"},
        {"a device as the path", [] { return std::string("/dev/zero"); }, "it is not a regular file"},
        // Compressed data never inflates beyond the dataset.
        spoil(
            "deflate bomb",
            [&](hid_t f) {
                const hid_t dcpl = chunked(1024, true);
                Replace(f, "channel1/volts", H5T_IEEE_F64LE, dcpl, kN, nullptr);
                H5Pclose(dcpl);
                // Each 1,024-value (8 KiB) chunk inflates to 64 MiB.
                const std::vector<unsigned char> bomb = Deflated(64u << 20);
                const hid_t d = H5Dopen2(f, "channel1/volts", H5P_DEFAULT);
                for (hsize_t at : {hsize_t{0}, hsize_t{1024}})
                    EXPECT_GE(H5Dwrite_chunk(d, H5P_DEFAULT, 0, &at, bomb.size(), bomb.data()), 0);
                H5Dclose(d);
            },
            "the file is damaged: channel1/volts cannot be read"),
        spoil(
            "a chunk of 2^28 values",
            [&](hid_t f) {
                const hsize_t unlimited = H5S_UNLIMITED;
                const hid_t dcpl = chunked(hsize_t{1} << 28, true);
                Replace(f, "channel1/volts", H5T_IEEE_F64LE, dcpl, kN, nullptr, &unlimited);
                H5Pclose(dcpl);
                const std::vector<unsigned char> chunk = Deflated(kN * 8);
                const hid_t d = H5Dopen2(f, "channel1/volts", H5P_DEFAULT);
                const hsize_t at = 0;
                EXPECT_GE(H5Dwrite_chunk(d, H5P_DEFAULT, 0, &at, chunk.size(), chunk.data()), 0);
                H5Dclose(d);
            },
            "channel1/volts is stored in chunks larger than itself"),
        spoil(
            "a filter not read (scale-offset)",
            [&](hid_t f) {
                const hid_t dcpl = chunked(512, false);
                H5Pset_scaleoffset(dcpl, H5Z_SO_FLOAT_DSCALE, 3);
                Replace(f, "channel1/volts", H5T_IEEE_F64LE, dcpl, kN, values.data());
                H5Pclose(dcpl);
            },
            "channel1/volts is stored with a filter this program does not read (HDF5 filter 6)"),
        // The numbers are IEEE 754 doubles.
        spoil(
            "an 8-byte float that is not IEEE 754",
            [&](hid_t f) {
                const hid_t type = H5Tcopy(H5T_IEEE_F64LE);
                H5Tset_ebias(type, 1000);
                Replace(f, "channel1/volts", type, H5P_DEFAULT, kN, values.data());
                H5Tclose(type);
            },
            "channel1/volts does not hold IEEE 754 64-bit floating-point numbers"),
        spoil(
            "4-byte floats",
            [&](hid_t f) { Replace(f, "channel1/volts", H5T_IEEE_F32LE, H5P_DEFAULT, kN, values.data()); },
            "channel1/volts does not hold IEEE 754 64-bit floating-point numbers"),
        // The file agrees with itself.
        spoil(
            "input2 0 with two channels of data", [](hid_t f) { SetInt(f, "run", "input2", 0); },
            "the file holds a second channel, but input1 1 and input2 0 name one input"),
        spoil(
            "a dataset never written",
            [&](hid_t f) { Replace(f, "channel1/spectrum", H5T_IEEE_F64LE, H5P_DEFAULT, kN / 2, nullptr); },
            "channel1/spectrum was never written"),
        spoil(
            "a chunked dataset written in part",
            [&](hid_t f) {
                const hid_t dcpl = chunked(256, true);
                Replace(f, "channel1/volts", H5T_IEEE_F64LE, dcpl, kN, nullptr);
                H5Pclose(dcpl);
                const hid_t d = H5Dopen2(f, "channel1/volts", H5P_DEFAULT);
                const hid_t space = H5Dget_space(d);
                const hsize_t start = 0, count = kN / 2;
                H5Sselect_hyperslab(space, H5S_SELECT_SET, &start, nullptr, &count, nullptr);
                const hid_t memory = H5Screate_simple(1, &count, nullptr);
                EXPECT_GE(H5Dwrite(d, H5T_NATIVE_DOUBLE, memory, space, H5P_DEFAULT, values.data()), 0);
                H5Sclose(memory);
                H5Sclose(space);
                H5Dclose(d);
            },
            "channel1/volts was never written in part"),
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        MeasurementData data;
        data.rate = 4321;
        std::string reason;
        EXPECT_EQ(OpenMeasurementFile(path, data, nullptr, reason), OpenOutcome::Failed);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(data.rate, 4321);  // nothing handed on
        EXPECT_TRUE(data.volts1.empty());
    }
}

// Layouts other HDF5 writers choose hold the same numbers and read back bit for bit.
TEST_F(MeasurementReader, OtherWritersLayoutsReadBackExactly) {
    const MeasurementData sample = Sample();
    struct Layout {
        const char* name;
        std::function<hid_t(hsize_t count)> dcpl;  // -1: H5P_DEFAULT
        hid_t type;
    };
    const Layout layouts[] = {
        {"big-endian doubles", [](hsize_t) { return hid_t{-1}; }, H5T_IEEE_F64BE},
        {"chunked, shuffled, deflated, with checksums",
         [](hsize_t) {
             const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
             const hsize_t chunk = 300;  // the last chunk is partly beyond the end
             H5Pset_chunk(dcpl, 1, &chunk);
             H5Pset_shuffle(dcpl);
             H5Pset_deflate(dcpl, 4);
             H5Pset_fletcher32(dcpl);
             return dcpl;
         },
         H5T_IEEE_F64LE},
        {"one chunk, big-endian, deflated",
         [](hsize_t count) {
             const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
             H5Pset_chunk(dcpl, 1, &count);
             H5Pset_deflate(dcpl, 9);
             return dcpl;
         },
         H5T_IEEE_F64BE},
        {"compact",
         [](hsize_t) {
             const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
             H5Pset_layout(dcpl, H5D_COMPACT);
             return dcpl;
         },
         H5T_IEEE_F64LE},
    };
    const struct {
        const char* path;
        const Values* values;
    } sets[] = {{"time", &sample.time},
                {"frequency", &sample.frequency},
                {"channel1/volts", &sample.volts1},
                {"channel1/spectrum", &sample.spectrum1},
                {"channel2/volts", &sample.volts2},
                {"channel2/spectrum", &sample.spectrum2}};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const std::string path = Spoiled(std::string(layout.name) + ".qel", [&](hid_t f) {
            for (const auto& set : sets) {
                const hid_t dcpl = layout.dcpl(set.values->size());
                Replace(f, set.path, layout.type, dcpl < 0 ? H5P_DEFAULT : dcpl, set.values->size(),
                        set.values->data());
                if (dcpl >= 0) H5Pclose(dcpl);
            }
        });
        MeasurementData data;
        std::string reason;
        ASSERT_EQ(OpenMeasurementFile(path, data, nullptr, reason), OpenOutcome::Loaded) << reason;
        EXPECT_EQ(data.time, sample.time);
        EXPECT_EQ(data.frequency, sample.frequency);
        EXPECT_EQ(data.volts1, sample.volts1);
        EXPECT_EQ(data.spectrum1, sample.spectrum1);
        EXPECT_EQ(data.volts2, sample.volts2);
        EXPECT_EQ(data.spectrum2, sample.spectrum2);
    }
}

// A regular file is written by HDF5 itself, anything else (here a FIFO) as an image built in
// memory: both hold the same measurement.
TEST_F(MeasurementReader, SavingToAFileAndToAPipeGivesTheSameMeasurement) {
    const MeasurementData sample = Sample();
    std::vector<std::uint8_t> piped;
    std::thread reader([&] {
        std::ifstream in(Path("fifo"), std::ios::binary);
        piped.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    std::string reason;
    EXPECT_TRUE(SaveMeasurementFile(Path("fifo"), sample, reason)) << reason;
    reader.join();
    MeasurementData fromPipe, fromFile;
    ASSERT_EQ(DecodeMeasurement(piped, fromPipe, nullptr, reason), OpenOutcome::Loaded) << reason;
    ASSERT_EQ(OpenMeasurementFile(Path("good.qel"), fromFile, nullptr, reason), OpenOutcome::Loaded)
        << reason;
    for (const MeasurementData* m : {&fromPipe, &fromFile}) {
        EXPECT_EQ(m->volts1, sample.volts1);
        EXPECT_EQ(m->spectrum2, sample.spectrum2);
        EXPECT_EQ(m->port, sample.port);
    }
}

// A fault inside the library ends the reading child, and the program says so: a file that
// really crashes the library, and every kind made to happen in the child
// on request (a crash, an abort as after heap corruption is found, an endless loop, an
// allocation beyond the child's memory limit), after HDF5 opened the file.
TEST_F(MeasurementReader, FaultsOfTheLibraryEndOnlyTheChild) {
    ChildLimits& limits = MeasurementReaderLimits();
    const ChildLimits saved = limits;
    limits.timeoutMs = 1500;
    for (const char* fault : {"crash", "abort", "loop", "allocate"}) {
        SCOPED_TRACE(fault);
        if (std::strcmp(fault, "allocate") == 0 && !kMemoryLimited) continue;
        ASSERT_EQ(::setenv("QEL_TEST_READER_FAULT", fault, 1), 0);
        MeasurementData data;
        std::string reason;
        EXPECT_EQ(OpenMeasurementFile(Path("good.qel"), data, nullptr, reason), OpenOutcome::Failed);
        EXPECT_EQ(reason, kStopped);
        ::unsetenv("QEL_TEST_READER_FAULT");
    }

    // A real one, one byte changed in the global heap (which holds the texts): HDF5 1.10 reads
    // the first text far beyond the heap and faults (in H5HG_read).
    const struct {
        const char* name;
        std::size_t at;  // from the heap's signature "GCOL"
    } real[] = {{"the size of the first text (crash)", 25}};
    for (const auto& r : real) {
        SCOPED_TRACE(r.name);
        // The file as built in memory (for a pipe), where the heap is followed by free space.
        std::vector<std::uint8_t> image;
        std::string why;
        ASSERT_TRUE(EncodeMeasurement(Sample(), 1797000000, image, why)) << why;
        const std::string bytes(image.begin(), image.end());
        const std::size_t heap = bytes.find("GCOL");
        ASSERT_NE(heap, std::string::npos);
        image[heap + r.at] = 0xff;
        const std::string path = Path(std::string("heap-") + std::to_string(r.at) + ".qel");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        MeasurementData data;
        std::string reason;
        EXPECT_EQ(OpenMeasurementFile(path, data, nullptr, reason), OpenOutcome::Failed);
        // Another version of the library may refuse it by itself.
        EXPECT_TRUE(reason == kStopped || reason.find("damaged") != std::string::npos) << reason;
    }

    limits = saved;
    // The same file reads once nothing goes wrong.
    MeasurementData data;
    std::string reason;
    EXPECT_EQ(OpenMeasurementFile(Path("good.qel"), data, nullptr, reason), OpenOutcome::Loaded) << reason;
}

}  // namespace
