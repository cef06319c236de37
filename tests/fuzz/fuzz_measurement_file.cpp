// Measurement files as a damaged disk, a broken transfer or a crafted download may leave them:
// any bytes at all, opened as a file image and as a file on disk. The program must end neither
// way; a fault of the HDF5 library itself ends only the reading child and comes back as a
// refusal. What is loaded must be a measurement the record can hold, the same either way, and
// a refusal must say why and leave the caller's measurement as it was.
//
// Input: the file's bytes. The seeds are files the program wrote (and the same measurements
// in layouts other HDF5 writers choose).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/measurement_data.h"
#include "storage/measurement_file.h"

namespace {

[[noreturn]] void Finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_measurement_file: %s: %s\n", what, detail.c_str());
    std::abort();
}

// A folder of the target's own, removed at exit (its name kept where exit handlers can still
// read it).
char g_folder[4096];

std::string Folder() {
    if (g_folder[0] == '\0') {
        const char* tmp = std::getenv("TMPDIR");
        const std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/qel-fuzz-file-XXXXXX";
        if (name.size() >= sizeof g_folder) Finding("temporary folder name too long", name);
        std::memcpy(g_folder, name.c_str(), name.size() + 1);
        if (::mkdtemp(g_folder) == nullptr) Finding("no temporary folder", name);
        std::atexit([] {
            const std::string input = std::string(g_folder) + "/input.qel";
            ::unlink(input.c_str());
            ::rmdir(g_folder);
        });
    }
    return g_folder;
}

void CheckOutcome(OpenOutcome outcome, const MeasurementData& data, const std::string& reason) {
    std::string why;
    switch (outcome) {
        case OpenOutcome::Loaded:
            if (!CheckMeasurement(data, why)) Finding("loaded a measurement the record cannot hold", why);
            break;
        case OpenOutcome::Failed:
            if (reason.empty()) Finding("refused without a reason", "");
            if (data.rate != -7 || !data.time.empty())
                Finding("a refusal changed the caller's measurement", reason);
            break;
        case OpenOutcome::Empty:
            break;
    }
}

}  // namespace

// As in the program: an allocation HDF5 asks for that cannot be had returns null (which the
// library reports as an error) instead of ending the process.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    // A short time limit: a file that keeps the library busy this long is refused as damaged.
    MeasurementReaderLimits().timeoutMs = 5000;
    const std::vector<std::uint8_t> image(bytes, bytes + size);
    MeasurementData fromImage;
    fromImage.rate = -7;
    std::string imageReason;
    const OpenOutcome a = DecodeMeasurement(image, fromImage, nullptr, imageReason);
    CheckOutcome(a, fromImage, imageReason);

    const std::string path = Folder() + "/input.qel";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) Finding("cannot write the input file", path);
    const bool written = size == 0 || std::fwrite(bytes, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) Finding("cannot write the input file", path);
    MeasurementData fromFile;
    fromFile.rate = -7;
    std::string fileReason;
    const OpenOutcome b = OpenMeasurementFile(path, fromFile, nullptr, fileReason);
    CheckOutcome(b, fromFile, fileReason);

    // Both ways read the same bytes with the same reader. (A time-out may strike one way only.)
    const bool stopped = imageReason.find("stopped on it") != std::string::npos ||
                         fileReason.find("stopped on it") != std::string::npos;
    if (!stopped && (a != b || imageReason != fileReason))
        Finding("the image and the file disagree", imageReason + " / " + fileReason);
    if (a == OpenOutcome::Loaded && b == OpenOutcome::Loaded &&
        (fromImage.volts1.size() != fromFile.volts1.size() ||
         std::memcmp(fromImage.volts1.data(), fromFile.volts1.data(),
                     fromFile.volts1.size() * sizeof(double)) != 0))
        Finding("the image and the file hold different numbers", "");
    return 0;
}
