#pragma once
// Frequency-response files (.qel): one sweep in HDF5, laid out so that any HDF5 reader finds it
// by name.
//
//   /            format = "QEL frequency response", format_version = 1, program_version,
//                created (ISO 8601, UTC)
//   /response    the sweep's settings as attributes: kind ("measurement" or "through"), start,
//                stop (Hz), points, per_decade, spacing ("log" or "linear"), amplitude, offset
//                (V), settle (s, negative: automatic), cycles, averages, reference_input (1..4),
//                response_input (5..8), calibration (the through file applied, "" for none),
//                port, outcome ("complete", "stopped", "link failed", ...), started, finished
//   /response/frequency           float64 [P], "Hz", the generator's actual frequencies
//   /response/gain_db             float64 [P], "dB"
//   /response/phase_deg           float64 [P], "°", unwrapped along the sweep
//   /response/group_delay         float64 [P], "s"
//   /response/h_re, h_im          float64 [P], the complex response
//   /response/snr_db              float64 [P], "dB", the worse channel's
//   /response/flags               int32 [P]: 1 overrange, 2 low signal
//   /response/reference_amplitude float64 [P], "V", peak
//   /response/response_amplitude  float64 [P], "V", peak
//
// Reading checks everything before it hands anything on: the format, every attribute and
// dataset present and of its type (64-bit IEEE floating point, 32-bit integers), every
// dataset's size (P, at most kMaxResponsePoints) before any memory is taken for it, and
// nothing that leads out of the file (external links, external or virtual storage).
//
// HDF5 is called from one thread at a time (the user-interface thread, or qel-cli's main
// thread), as for measurement files.
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kResponseFormat = "QEL frequency response";
inline constexpr int kResponseFormatVersion = 1;
inline constexpr std::size_t kMaxResponsePoints = 100000;

struct ResponseFileData {
    // Settings of the sweep.
    std::string kind = "measurement";  // or "through": a calibration
    double start = 0.0, stop = 0.0;
    int points = 0, perDecade = 0;
    bool linear = false;
    double amplitude = 0.0, offset = 0.0, settle = -1.0;
    int cycles = 8, averages = 1, referenceInput = 1, responseInput = 5;
    std::string calibration;
    std::string port;
    std::string outcome = "complete";
    long long started = 0, finished = 0;  // s since 1970 UTC, 0 = not known
    // Of the file, filled in when it is read (writing puts this program's own): the root's
    // format_version, program_version ("" when absent) and created (0 when absent or not a
    // time).
    int formatVersion = kResponseFormatVersion;
    std::string programVersion;
    long long created = 0;
    // One value per point.
    std::vector<double> frequency, gainDb, phaseDeg, groupDelay, hRe, hIm, snrDb, referenceAmplitude,
        responseAmplitude;
    std::vector<std::int32_t> flags;

    std::size_t Points() const { return frequency.size(); }
};

// Every array the same length (at most kMaxResponsePoints), frequencies finite and above 0,
// inputs and kind in range. false with the reason otherwise.
bool CheckResponseData(const ResponseFileData& data, std::string& reason);

bool EncodeResponse(const ResponseFileData& data, long long created, std::vector<std::uint8_t>& image,
                    std::string& reason);
// Writes through WriteUserFile: a plain file is replaced only once every byte is on disk.
bool SaveResponseFile(const std::string& path, const ResponseFileData& data, std::string& reason);

// Reads a file written by SaveResponseFile (or another program following the layout). false
// with the reason; `data` is unchanged then.
bool OpenResponseFile(const std::string& path, ResponseFileData& data, std::string& reason);
bool DecodeResponse(const std::vector<std::uint8_t>& image, ResponseFileData& data, std::string& reason);

// Whether `path` is an HDF5 file whose format attribute names a frequency response; for
// choosing the document kind on Open. false for anything else, also for unreadable files.
bool IsResponseFile(const std::string& path);
