#include "engine/device_worker.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "analysis/power_spectrum.h"
#include "analysis/window.h"
#include "device/link_error.h"
#include "device/protocol.h"
#include "device/serial_port.h"
#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "engine/run_failure.h"
#include "engine/sample_calibration.h"
#include "engine/spectrum_averaging.h"
#include "engine/stop_notice.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBaudRate = 115200;
constexpr unsigned char kByteSize = 8;
// Once a stop is requested, the sampling wait sends one stop byte per slice this long until
// the box answers. Before that it sleeps on the port and the stop notice together.
constexpr int kWaitSliceMs = 4;
// The port's own read time-out: how long a byte that is due may keep us waiting.
constexpr auto kAnswerTimeout = std::chrono::seconds(3);
// The drain gives up after this many rounds, so a device that never stops talking cannot
// hold the worker (and the port) forever. Ordinary runs need one or two rounds.
constexpr int kMaxDrainRounds = 500;
constexpr int kDrainPauseMs = 10;
// poll takes an int of milliseconds; the longest block (2^20 samples at 1,000/s) needs
// about 2,100 s, far below this.
constexpr long long kMaxWaitMs = 24LL * 3600 * 1000;
constexpr int kMinSamples = 64;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 400000;

// The run's parameters, copied from the record once, when the run starts. The buffers are
// sized from them and every loop bound, clock word and frequency step of the run comes from
// them: nothing is read from the record's parameter fields again, so the run stays consistent
// with its buffers whatever happens to the record meanwhile.
struct RunParameters {
    int samplesPerBlock = 0;
    int rate = 0;
    int channel1 = 0;
    int channel2 = 0;
    int mode = 0;    // 1 only channel1, 2 only channel2, 3 both ('c' command)
    int blocks = 0;  // averagesRequested at the start; the exponential time constant B
    int window = 0;      // WindowKind
    int averaging = 0;   // AveragingMode
    bool continuous = false;  // blocks until a stop instead of `blocks` of them
    std::string portName;
};

RunParameters CopyParameters(const MeasurementRecord& record) {
    RunParameters p;
    p.samplesPerBlock = record.samplesPerBlock;
    p.rate = record.rate;
    p.channel1 = record.channel1;
    p.channel2 = record.channel2;
    p.mode = proto::ChannelMode(p.channel1, p.channel2);
    p.blocks = record.averagesRequested;
    p.window = record.window;
    p.averaging = record.averaging;
    p.continuous = record.continuous != 0;
    p.portName = runPortName;
    return p;
}

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Anything outside these would make the block loop run past its buffers, divide by zero
// or program the box with a meaningless word, so the run is refused before a byte is sent.
bool ParametersValid(const RunParameters& p) {
    const int n = p.samplesPerBlock;
    if (!IsPowerOfTwo(n) || n < kMinSamples || n > MAX_SAMPLES) return false;
    if (p.rate < kMinRate || p.rate > kMaxRate) return false;
    if (p.channel1 < 0 || p.channel1 > 4 || p.channel2 < 0 || p.channel2 > 4) return false;
    WindowKind window{};
    AveragingMode averaging{};
    if (!WindowFromInt(p.window, window) || !AveragingFromInt(p.averaging, averaging)) return false;
    return p.channel1 > 0 || p.channel2 > 0;
}

// " of block 2 of 3" in an averaging run, " of block 7" in a continuous run (blocks 0),
// nothing in a run of one block.
std::string OfBlock(int block, int blocks) {
    if (blocks == 0) return " of block " + std::to_string(block + 1);  // a continuous run
    if (blocks <= 1) return {};
    return " of block " + std::to_string(block + 1) + " of " + std::to_string(blocks);
}

// The two block buffers of a run, and the window table when the window is not rectangular
// (made once per run: a cosine per sample and block would cost more than the transform).
// Allocation failure is reported, not thrown: the run then ends with STATUS_NO_MEMORY
// instead of taking the program down.
struct BlockBuffers {
    std::unique_ptr<double[]> a;
    std::unique_ptr<double[]> b;
    std::unique_ptr<double[]> windowTable;
    SpectrumWindow window;

    bool Allocate(int n, WindowKind kind) {
        a.reset(new (std::nothrow) double[n]());
        b.reset(new (std::nothrow) double[n]());
        if (kind != WindowKind::kRectangular) {
            windowTable.reset(new (std::nothrow) double[n]);
            if (!windowTable) return false;
        }
        window = MakeSpectrumWindow(kind, n, windowTable.get());
        return a && b;
    }
};

bool StopRequested() { return stopRequested.load() != 0; }

void ProgramBox(CSerialPort& port, const RunParameters& p) {
    const std::uint32_t clockWord = proto::FrequencyWord(32.0 * p.rate);
    proto::SendAll(port, proto::SetFrequencyCommand(clockWord, proto::kTargetSampleClock));
    proto::SendAll(port, proto::ConfigureCommand(proto::ChannelCode(p.channel1, p.channel2),
                                                 static_cast<std::uint8_t>(p.mode),
                                                 static_cast<std::uint32_t>(p.samplesPerBlock)));
}

// Waits for the byte with which the box reports the end of sampling, then reads and drops
// it. Until a stop is requested it sleeps on the port and the stop notice together, so a
// block that samples for minutes costs no processor time and a stop still ends the sleep at
// once. While a stop is requested, one stop byte goes out per slice; the box answers it by
// ending the sampling. The box is given the block's sampling time twice over plus the
// port's read time-out, and once a stop has been requested the read time-out alone.
void WaitForEndOfSampling(CSerialPort& port, const RunParameters& p, int block) {
    const auto samplingTime = std::chrono::duration<double>(static_cast<double>(p.samplesPerBlock) / p.rate);
    const auto allowed = std::chrono::duration_cast<Clock::duration>(2 * samplingTime) + kAnswerTimeout;
    const auto start = Clock::now();
    const auto deadline = start + allowed;
    const std::string during = "during the sampling wait" + OfBlock(block, p.continuous ? 0 : p.blocks);
    Clock::time_point stopDeadline = Clock::time_point::max();
    try {
        for (;;) {
            if (StopRequested()) {
                port.WriteByte(proto::kStopByte);
                if (stopDeadline == Clock::time_point::max()) stopDeadline = Clock::now() + kAnswerTimeout;
            }
            if (stopDeadline != Clock::time_point::max()) {
                if (port.WaitReadable(kWaitSliceMs)) break;
            } else {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                const int timeout = static_cast<int>(std::clamp<long long>(left, 0, kMaxWaitMs));
                const CSerialPort::Wake wake = port.WaitReadableOr(StopNoticeFd(), timeout);
                if (wake == CSerialPort::Wake::Port) break;
                // A notice without the flag is left from before this run: lower it, sleep on.
                if (wake == CSerialPort::Wake::Other && !StopRequested()) LowerStopNotice();
            }
            const auto now = Clock::now();
            if (now > stopDeadline) {
                throw proto::LinkError(0, "the box did not answer the stop within " +
                                              proto::Seconds(static_cast<int>(
                                                  std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerTimeout).count())));
            }
            if (now > deadline) {
                throw proto::LinkError(
                    0, "the box did not report the end of sampling" + OfBlock(block, p.continuous ? 0 : p.blocks) + " within " +
                           proto::Seconds(static_cast<int>(
                               std::chrono::duration_cast<std::chrono::milliseconds>(allowed).count())));
            }
        }
        port.ReadByte();
    } catch (unsigned long code) {
        throw proto::LinkError(code, proto::DescribeFailure(code,
                                                            "no answer within " + proto::Seconds(port.ReadTimeoutMs()) +
                                                                " " + during,
                                                            during));
    }
}

// Reads one block from the box's memory into the buffers. Dual-channel blocks hold N pairs
// (2N words, first channel first), so both series get N fresh samples. Returns false when a
// stop ended the read early.
// What failed in a memory read, for the run's failure detail: "the device went away (EIO)
// during the memory read at request 9 of 256".
[[noreturn]] void MemoryReadFailed(const CSerialPort& port, unsigned long code, bool writing, int request,
                                   int requests, const std::string& ofBlock) {
    const std::string at = "request " + std::to_string(request) + " of " + std::to_string(requests);
    const std::string during = "during the memory read" + ofBlock + " at " + at;
    const std::string timedOut =
        writing ? at + " of the memory read" + ofBlock + " could not be written within " +
                      proto::Seconds(port.WriteTimeoutMs())
                : "no answer within " + proto::Seconds(port.ReadTimeoutMs()) + " " + during;
    throw proto::LinkError(code, proto::DescribeFailure(code, timedOut, during));
}

bool ReadMemory(CSerialPort& port, MeasurementRecord& record, const RunParameters& p, int block, double* a,
                double* b) {
    const int n = p.samplesPerBlock;
    const int mode = p.mode;
    const int words = mode == 3 ? 2 * n : n;
    const int requests = words / proto::kWordsPerRequest;
    bool overrange = false;
    int acquired = 0;
    for (int j = 0; j < words; j += proto::kWordsPerRequest) {
        const int request = j / proto::kWordsPerRequest + 1;
        try {
            port.WriteByte(proto::kRequest);
        } catch (unsigned long code) {
            MemoryReadFailed(port, code, true, request, requests, OfBlock(block, p.continuous ? 0 : p.blocks));
        }
        for (int i = 0; i < proto::kWordsPerRequest; ++i) {
            std::uint8_t high = 0;
            std::uint8_t low = 0;
            try {
                high = static_cast<std::uint8_t>(port.ReadByte());
                low = static_cast<std::uint8_t>(port.ReadByte());
            } catch (unsigned long code) {
                MemoryReadFailed(port, code, false, request, requests, OfBlock(block, p.continuous ? 0 : p.blocks));
            }
            const int v = proto::SampleWord(high, low);
            if (IsOverrange(v) && !overrange) {
                overrange = true;
                record.status.fetch_or(STATUS_OVERRANGE);
            }
            const int index = j + i;
            if (mode == 3) {
                if (index % 2 == 0) {
                    a[index / 2] = FirstChannelVolts(v);
                    continue;
                }
                b[index / 2] = SecondChannelVolts(v);
            } else {
                // The one selected channel always goes to buffer A, whichever group it is from.
                a[index] = mode == 1 ? FirstChannelVolts(v) : SecondChannelVolts(v);
            }
            record.samplesAcquired.store(++acquired);
        }
        if (StopRequested()) return false;
    }
    return true;
}

// Makes the finished block visible: the time series under seriesLock, then (never both at
// once) the transforms with the run's window and their folding into the spectra, with the
// run's averaging, under spectrumLock. Bin 0, the constant component, is cleared. In
// single-channel mode only the first series carries a measurement, so the second series and
// spectrum are left as they are.
void Publish(MeasurementRecord& record, const RunParameters& p, int block, BlockBuffers& buffers) {
    double* const a = buffers.a.get();
    double* const b = buffers.b.get();
    const int n = p.samplesPerBlock;
    const bool dual = p.mode == 3;
    // N from here until the next block starts counting from 0 after the fold: a reader of a
    // running run that holds both locks and sees less than N has series and spectra of one
    // block (the Python module's blocks(), python/README.md).
    record.samplesAcquired.store(n);
    {
        CSingleLock lock(&seriesLock, true);
        std::memcpy(record.timeSeries1, a, sizeof(double) * n);
        if (dual) std::memcpy(record.timeSeries2, b, sizeof(double) * n);
        ++record.seriesSerial;
    }
    CSingleLock lock(&spectrumLock, true);
    const double df = static_cast<double>(p.rate) / n;
    WindowedPowerSpectrum(n, a, df, buffers.window);
    if (dual) WindowedPowerSpectrum(n, b, df, buffers.window);
    const auto averaging = static_cast<AveragingMode>(p.averaging);
    FoldSpectrum(averaging, block, p.blocks, a, record.spectrum1, n / 2);
    if (dual) FoldSpectrum(averaging, block, p.blocks, b, record.spectrum2, n / 2);
    record.spectrum1[0] = 0.0;
    record.spectrum2[0] = 0.0;
    if (record.averagesDone < std::numeric_limits<int>::max()) ++record.averagesDone;
    ++record.spectrumSerial;
}

// After a failed transfer the box may still be sampling, in a memory read or waiting for the
// rest of a command; a real box keeps that state across our close. ESC ends a memory read,
// ends a sampling like a stop byte and is echoed when idle, so the next run finds the box
// listening for commands instead of waiting for data requests that never come. The line may
// be gone: nothing is lost if the byte cannot be written.
void LeaveBoxIdle(CSerialPort& port) {
    try {
        port.WriteByte(proto::kEsc);
    } catch (...) {
    }
}

// Consumes what the box still sends (echoes and answers to stop bytes on their way), so the
// next user of the port starts from a quiet line. A port that has failed may throw here too;
// there is nothing left to save then.
void Drain(CSerialPort& port) {
    try {
        for (int round = 0; round < kMaxDrainRounds; ++round) {
            port.DiscardInput();
            CSerialPort::Delay(kDrainPauseMs);
            if (port.BytesAvailable() <= 0) break;
        }
    } catch (...) {
    }
}

// The blocks of the run: p.blocks of them, or until a stop when the run is continuous.
// Returns normally when the run completed or was stopped; a port failure propagates.
void Acquire(CSerialPort& port, MeasurementRecord& record, const RunParameters& p, BlockBuffers& buffers) {
    ProgramBox(port, p);
    // A continuous run's count stops short of the int's limit (after years of blocks); the
    // linear mean's weight of a new block, 1 / (block + 1), is below rounding long before.
    constexpr int kLastBlock = std::numeric_limits<int>::max() - 1;
    for (int block = 0; p.continuous || block < p.blocks; block = std::min(block + 1, kLastBlock)) {
        record.samplesAcquired.store(0);
        proto::SendAll(port, proto::AddressCommand());
        proto::SendAll(port, proto::SampleCommand());
        WaitForEndOfSampling(port, p, block);
        if (StopRequested()) {
            record.status.fetch_or(STATUS_STOPPED);
            return;
        }
        proto::SendAll(port, proto::AddressCommand());
        proto::SendAll(port, proto::MemoryReadCommand());
        ReadMemory(port, record, p, block, buffers.a.get(), buffers.b.get());
        try {
            port.WriteByte(proto::kEsc);
        } catch (unsigned long code) {
            throw proto::LinkError(code, proto::DescribeFailure(code,
                                                                "ESC after the memory read could not be written within " +
                                                                    proto::Seconds(port.WriteTimeoutMs()),
                                                                "writing ESC after the memory read"));
        }
        // Also a block whose last group was read just before the stop arrived is dropped:
        // a stopped run publishes nothing of the block it was in.
        if (StopRequested()) {
            record.status.fetch_or(STATUS_STOPPED);
            return;
        }
        Publish(record, p, block, buffers);
    }
}

// An early exit before the run began: the word replaces the status, running is cleared last.
unsigned Refuse(MeasurementRecord& record, int status) {
    record.status.store(status);
    record.running.store(0);
    return 1;
}

}  // namespace

unsigned DeviceWorker(void* argument) {
    // Whoever launched us has set theRecord.running; without a record of our own to report
    // into, that flag must still come down or the program would wait for a run forever.
    auto* record = static_cast<MeasurementRecord*>(argument);
    if (record == nullptr) return Refuse(theRecord, STATUS_BAD_PARAMETERS);
    const RunParameters params = CopyParameters(*record);
    if (!ParametersValid(params)) return Refuse(*record, STATUS_BAD_PARAMETERS);

    record->running.store(1);
    record->samplesAcquired.store(0);
    {
        CSingleLock lock(&spectrumLock, true);
        record->averagesDone = 0;
    }

    CSerialPort port;
    if (port.Open(params.portName, kBaudRate, kByteSize) != 0) {
        SetRunFailure(port.OpenFailure());
        return Refuse(*record, STATUS_PORT_FAILED);
    }

    BlockBuffers buffers;
    if (!buffers.Allocate(params.samplesPerBlock, static_cast<WindowKind>(params.window))) {
        port.Close();
        return Refuse(*record, STATUS_NO_MEMORY);
    }

    record->status.store(STATUS_RUNNING);
    bool linkFailed = false;
    try {
        Acquire(port, *record, params, buffers);
    } catch (const proto::LinkError& failure) {
        // A byte not echoed or not answered in time, or the device gone: the dialogue cannot
        // be resumed. Nothing of the unfinished block has been published.
        linkFailed = true;
        SetRunFailure(failure.what());
        LeaveBoxIdle(port);
    } catch (unsigned long code) {
        linkFailed = true;
        SetRunFailure(proto::DescribeFailure(code, "no answer within " + proto::Seconds(port.ReadTimeoutMs()),
                                             "talking to the box"));
        LeaveBoxIdle(port);
    } catch (...) {
        // Nothing else is thrown on the way today; should something be, the run still ends
        // as a failed one instead of taking the program down.
        linkFailed = true;
        SetRunFailure("an unexpected failure in the dialogue with the box");
        LeaveBoxIdle(port);
    }
    Drain(port);
    port.Close();
    if (linkFailed) record->status.fetch_or(STATUS_LINK_FAILED);
    // A run that ends inside a block (stopped or failed) has counted that block's samples
    // from 0 again, although the record still holds this run's last complete block. Show and
    // export that block instead of an empty window. (The worker is the only writer of
    // averagesDone, so it may read it without the lock.)
    if (record->averagesDone > 0) record->samplesAcquired.store(params.samplesPerBlock);

    // averagesRequested first, running last: once running is 0 the user interface may store
    // a new request for the next run, which must not be overwritten here.
    record->runFinished = UtcSecondsNow();
    record->averagesRequested = 1;
    record->running.store(0);
    return 0;
}
