#pragma once
// Measurement files (.qel): one measurement in HDF5, laid out so that any HDF5 reader finds it
// by name.
//
//   /                    format = "QEL measurement", format_version = 1, program_version,
//                        created (ISO 8601, UTC)
//   /run                 rate, samples_per_block, input1 (1..4, 0 = off), input2 (5..8, 0 = off),
//                        averages_requested, averages_done, status, port, started, finished
//   /time                float64 [N], units "s"
//   /frequency           float64 [N/2], units "Hz", bin 0 first
//   /channel1/volts      float64 [N], units "V"
//   /channel1/spectrum   float64 [N/2], units "V²/Hz", bin 0 first
//   /channel2/...        the same, only when both inputs were measured
//
// Integers are 32-bit attributes, texts variable-length UTF-8 strings. The values are the
// record's doubles, bit for bit.
//
// The file is written through the same safe writing as every other file the user names (HDF5
// writes into the temporary file; a FIFO or device gets the file built in memory); reading
// checks all of the file, in a child process, before anything is handed on. An empty file is the document file the program always wrote: it
// holds no measurement and opens as before.
//
// HDF5 is not used from two threads at once here: one call at a time, from the thread that
// saves or opens (the user-interface thread, or qel-cli's main thread).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/measurement_data.h"
#include "storage/reader_process.h"

inline constexpr const char* kMeasurementFormat = "QEL measurement";
inline constexpr int kMeasurementFormatVersion = 1;

// The file's bytes for `data`, whose arrays must be sized as CheckMeasurement wants. `created`
// is the time written as the file's creation (seconds since 1970 UTC). false with the reason
// when HDF5 fails (out of memory).
bool EncodeMeasurement(const MeasurementData& data, long long created, std::vector<std::uint8_t>& image,
                       std::string& reason);

enum class OpenOutcome {
    Empty,     // a file of no bytes: no measurement, nothing to load
    Loaded,    // `data` holds a checked measurement
    Failed     // `reason` says why; `data` unchanged
};

// What a file holds besides the measurement.
struct MeasurementFileInfo {
    int formatVersion = 0;
    std::string programVersion;
    long long created = 0;
};

// Reads a file image (in a child process, as OpenMeasurementFile does): HDF5 of this layout, format_version 1 or lower, every attribute and
// dataset present and of the right kind, sizes that agree with samples_per_block, values
// CheckMeasurement accepts.
OpenOutcome DecodeMeasurement(const std::vector<std::uint8_t>& image, MeasurementData& data,
                              MeasurementFileInfo* info, std::string& reason);

// Writes `data` to `path` (temporary file, flush, rename; in place for what is not a plain
// file). false with the system's reason; an existing file is then unchanged.
bool SaveMeasurementFile(const std::string& path, const MeasurementData& data, std::string& reason);

// Reads and decodes `path` as DecodeMeasurement does an image. Only a regular file is read
// (a folder, FIFO, device or socket is refused without waiting), through one descriptor. A
// file that cannot be read fails with the system's reason.
//
// The HDF5 library parses the file in a short-lived child process with the limits below: a
// crash, hang or runaway allocation inside the library on a damaged file ends the child and
// fails with "the file is damaged (the HDF5 library stopped on it)". Numbers are never taken
// from another file (external links, external storage, virtual datasets are refused), data
// must be IEEE 754 doubles in either byte order, chunked and deflate-compressed data is read
// but never inflated beyond the dataset's own size, and the file must agree with itself
// (every dataset written, a second channel exactly when two inputs were measured).
OpenOutcome OpenMeasurementFile(const std::string& path, MeasurementData& data, MeasurementFileInfo* info,
                                std::string& reason);

// Why an open failed when its reading child crashed, hung or ran out of memory.
inline constexpr const char* kLibraryStoppedReason = "the file is damaged (the HDF5 library stopped on it)";

// The child's time and memory limits for every open (10 s; 1 GiB beyond the program's own
// address space). Set from the user-interface thread or a test, never during an open.
ChildLimits& MeasurementReaderLimits();

// ISO 8601 in UTC to the second ("2026-12-16T07:48:35Z"); 0 (not known) is "".
std::string IsoTimeUtc(long long secondsSince1970);
// The reverse; "" is 0. false for anything else.
bool ParseIsoTimeUtc(const std::string& text, long long& secondsSince1970);
