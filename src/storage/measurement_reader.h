#pragma once
// The HDF5 side of opening a measurement file: everything that calls the library on bytes
// from outside. It runs in the child process of OpenMeasurementFile (reader_process.h), never
// in the program itself, and hands back what it found as plain values: the settings, and
// where each dataset's numbers are.
//
// The numbers of a plain (contiguous, unfiltered) dataset are not copied by the child: it
// says at which offset of the file they lie, after checking that they lie inside it, and the
// program reads them from there itself. Chunked, compressed or compact datasets are decoded by
// the child into their slot of the shared area.
#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/measurement_file.h"
#include "storage/measurement_layout.h"

struct DatasetPlace {
    enum class Kind : std::uint8_t { Absent, InFile, InArea } kind = Kind::Absent;
    bool bigEndian = false;    // InFile: the file's byte order of the doubles
    std::uint64_t offset = 0;  // InFile: byte offset in the file; InArea: in the shared area
    std::uint64_t count = 0;   // number of doubles
};

struct ReadResult {
    OpenOutcome outcome = OpenOutcome::Failed;
    std::string reason;
    MeasurementData settings;  // everything but the arrays
    MeasurementFileInfo info;
    DatasetPlace places[kMeasurementDatasetCount];
};

// The shared area: a header for the result, then one slot per dataset of MAX_SAMPLES doubles.
inline constexpr std::size_t kResultHeaderBytes = 64u << 10;
std::size_t ReaderAreaBytes();
std::size_t ReaderSlotOffset(std::size_t dataset);

// Reads the HDF5 file whose bytes are `image` (a read-only mapping of the file, or a file
// image in memory). `area` is the shared area; decoded datasets go to their slots.
ReadResult ReadMeasurementImage(const std::uint8_t* image, std::size_t size, std::uint8_t* area);

// The result through the header of the shared area, and back. Load returns false when the
// header does not hold a result whole (the child wrote nonsense or nothing).
void StoreResult(const ReadResult& result, std::uint8_t* header);
bool LoadResult(const std::uint8_t* header, ReadResult& result);
