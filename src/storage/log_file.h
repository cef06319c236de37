#pragma once
// Log files (.qel holding a group `log`): the measurements of every block of a long run, one
// row per block, appended while the run goes and safe on disk after every block.
//
//   /                        format = "QEL log", format_version = 1, program_version, created
//   /log                     attributes: started (ISO 8601 UTC), started_unix (s since 1970),
//                            port, rate, samples_per_block, input1 (1..4, 0 = off),
//                            input2 (5..8, 0 = off), window, every (s, 0 = every block),
//                            duration (s, 0 = no limit), blocks (0 = no limit),
//                            keep_blocks (0 none, 1 all, k every k-th), band_low, band_high (Hz),
//                            measures (comma-separated names)
//   /log/time                float64 [rows], "s": when the block's sampling started, s since 1970 UTC
//   /log/block               int64 [rows]: the block's index, 0 first; -1 never reaches a reader
//   /log/gap                 float64 [rows], "s": since the previous block's sampling ended
//                            (NaN for the first block)
//   /log/channel1/<measure>  float64 [rows] with `units`; /log/channel2/... when measured
//   /log/channel1/blocks     float64 [kept, N], "V": the kept blocks' samples (when kept)
//   /log/kept                int64 [kept]: the block index of each kept block's row
//   /log/events/time         float64 [events], "s" since 1970 UTC
//   /log/events/text         fixed-length UTF-8 text [events] ("link failure: ...", ...)
//
// Crash safety: the file is written in HDF5's single-writer/multiple-reader mode (HDF5 1.10
// file format), which orders every metadata write so that the file on disk is consistent at
// any instant; each block ends with a flush and fdatasync. See log_file.cpp for the order of
// a row's writes and README.md for the recovery on open.
//
// HDF5 is used from one thread at a time; a LogWriter belongs to the thread that made it.
#include <memory>
#include <string>
#include <vector>

inline constexpr const char* kLogFormat = "QEL log";
inline constexpr int kLogFormatVersion = 1;
// Room for an event's text in the file, in bytes (UTF-8, longer texts are cut).
inline constexpr int kLogEventTextBytes = 256;

struct LogColumn {
    std::string name;   // "rms", "band_rms", ...
    std::string units;  // "V", "Hz", "%", "dB"
};

// What a log's attributes say about the run.
struct LogLayout {
    std::string port;
    int rate = 0;
    int samplesPerBlock = 0;
    int input1 = 0;  // 1..4, 0 = off
    int input2 = 0;  // 5..8, 0 = off
    std::string window = "rectangular";
    double every = 0.0;     // s between block starts; 0 = every block
    double duration = 0.0;  // s; 0 = no limit
    long long blocks = 0;   // 0 = no limit
    int keepBlocks = 0;     // 0 none, 1 all, k every k-th
    double bandLow = 0.0;   // Hz, of band_rms
    double bandHigh = 0.0;
    std::vector<LogColumn> measures;  // the same for both channels, in this order
    long long startedNs = 0;          // ns since 1970 UTC
};

struct LogRow {
    double time = 0.0;  // s since 1970 UTC
    long long block = 0;
    double gap = 0.0;
    const double* channel1 = nullptr;  // one value per measure, when input1 is on
    const double* channel2 = nullptr;  // when input2 is on
    const double* samples1 = nullptr;  // N samples when this block is kept, else nullptr
    const double* samples2 = nullptr;
};

struct LogEvent {
    double time = 0.0;
    std::string text;
};

// Appends rows to a new log file. Every call returns once its data are on disk (fdatasync).
class LogWriter {
public:
    LogWriter();
    ~LogWriter();  // closes the file cleanly when still open
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Creates (or replaces) `path` with the layout's attributes and empty datasets. false with
    // the reason; a path that names something other than a regular file is refused.
    bool Create(const std::string& path, const LogLayout& layout, std::string& reason);
    bool Append(const LogRow& row, std::string& reason);
    bool AddEvent(const LogEvent& event, std::string& reason);
    long long Rows() const;
    // Ends the file cleanly (a file closed here needs no recovery). Safe to call twice.
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A log as read back: the rows every dataset holds in full.
struct LogContents {
    LogLayout layout;
    std::string programVersion;
    std::vector<double> time;
    std::vector<long long> block;
    std::vector<double> gap;
    std::vector<std::vector<double>> channel1;  // [measure][row], empty when input1 is off
    std::vector<std::vector<double>> channel2;
    std::vector<LogEvent> events;
    long long keptBlocks = 0;
    bool live = false;       // a writer still has it open (read as that writer last flushed it)
    bool recovered = false;  // the writer had ended without closing it; opening repaired it
};

enum class LogOpenOutcome {
    NotALog,  // a readable HDF5 file without the log's format (e.g. a measurement file)
    Loaded,
    Failed    // `reason` says why
};

// Reads a log. A file whose writer ended without closing it (killed, power cut) is repaired
// first when no writer holds it and the file is writable: HDF5's "open by a writer" mark is
// cleared and the datasets are cut to the rows complete in all of them. Nothing that was
// written completely is dropped. A file a writer still has open is read as it stands.
LogOpenOutcome OpenLogFile(const std::string& path, LogContents& contents, std::string& reason);

// The kept block `index` (0-based among the kept rows) of channel 1 or 2. false with the reason.
bool ReadKeptBlock(const std::string& path, int channel, long long index, std::vector<double>& samples,
                   std::string& reason);
