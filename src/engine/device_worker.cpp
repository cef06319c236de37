#include "engine/device_worker.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "analysis/power_spectrum.h"
#include "device/protocol.h"
#include "device/serial_port.h"
#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "engine/sample_calibration.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBaudRate = 115200;
constexpr unsigned char kByteSize = 8;
// The sampling wait sleeps on the port in slices this long, so a stop is noticed quickly
// without keeping a core busy for a block that may take minutes to sample.
constexpr int kWaitSliceMs = 4;
// The port's own read time-out: how long a byte that is due may keep us waiting.
constexpr auto kAnswerTimeout = std::chrono::seconds(3);
// The drain gives up after this many rounds, so a device that never stops talking cannot
// hold the worker (and the port) forever. Ordinary runs need one or two rounds.
constexpr int kMaxDrainRounds = 500;
constexpr int kDrainPauseMs = 10;
constexpr int kMinSamples = 64;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 400000;

// Thrown by the worker itself when the box does not finish a sampling or answer a stop in
// time; handled exactly like a failed transfer of the port.
struct BoxSilent {};

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Anything outside these would make the block loop run past its buffers, divide by zero
// or program the box with a meaningless word, so the run is refused before a byte is sent.
bool ParametersValid(const MeasurementRecord& record) {
    const int n = record.samplesPerBlock;
    if (!IsPowerOfTwo(n) || n < kMinSamples || n > MAX_SAMPLES) return false;
    if (record.rate < kMinRate || record.rate > kMaxRate) return false;
    if (record.channel1 < 0 || record.channel1 > 4 || record.channel2 < 0 || record.channel2 > 4)
        return false;
    return record.channel1 > 0 || record.channel2 > 0;
}

// The two block buffers of a run. Allocation failure is reported, not thrown: the run then
// ends with STATUS_NO_MEMORY instead of taking the program down.
struct BlockBuffers {
    std::unique_ptr<double[]> a;
    std::unique_ptr<double[]> b;

    bool Allocate(int n) {
        a.reset(new (std::nothrow) double[n]());
        b.reset(new (std::nothrow) double[n]());
        return a && b;
    }
};

bool StopRequested() { return stopRequested.load() != 0; }

void ProgramBox(CSerialPort& port, const MeasurementRecord& record, int mode) {
    const std::uint32_t clockWord = proto::FrequencyWord(32.0 * record.rate);
    proto::SendAll(port, proto::SetFrequencyCommand(clockWord, proto::kTargetSampleClock));
    proto::SendAll(port, proto::ConfigureCommand(proto::ChannelCode(record.channel1, record.channel2),
                                                 static_cast<std::uint8_t>(mode),
                                                 static_cast<std::uint32_t>(record.samplesPerBlock)));
}

// Waits for the byte with which the box reports the end of sampling, then reads and drops
// it. While a stop is requested, one stop byte goes out per slice; the box answers it by
// ending the sampling. The box is given the block's sampling time twice over plus the
// port's read time-out, and once a stop has been requested the read time-out alone.
void WaitForEndOfSampling(CSerialPort& port, const MeasurementRecord& record) {
    const auto samplingTime =
        std::chrono::duration<double>(static_cast<double>(record.samplesPerBlock) / record.rate);
    const auto start = Clock::now();
    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(2 * samplingTime) + kAnswerTimeout;
    Clock::time_point stopDeadline = Clock::time_point::max();
    for (;;) {
        if (StopRequested()) {
            port.WriteByte(proto::kStopByte);
            if (stopDeadline == Clock::time_point::max()) stopDeadline = Clock::now() + kAnswerTimeout;
        }
        if (port.WaitReadable(kWaitSliceMs)) break;
        const auto now = Clock::now();
        if (now > deadline || now > stopDeadline) throw BoxSilent{};
    }
    port.ReadByte();
}

// Reads one block from the box's memory into the buffers. Dual-channel blocks hold N pairs
// (2N words, first channel first), so both series get N fresh samples. Returns false when a
// stop ended the read early.
bool ReadMemory(CSerialPort& port, MeasurementRecord& record, int mode, double* a, double* b) {
    const int n = record.samplesPerBlock;
    const int words = mode == 3 ? 2 * n : n;
    bool overrange = false;
    int acquired = 0;
    for (int j = 0; j < words; j += proto::kWordsPerRequest) {
        port.WriteByte(proto::kRequest);
        for (int i = 0; i < proto::kWordsPerRequest; ++i) {
            const auto high = static_cast<std::uint8_t>(port.ReadByte());
            const auto low = static_cast<std::uint8_t>(port.ReadByte());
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
// once) the transforms and the running mean of the spectra under spectrumLock. Bin 0, the
// constant component, is cleared. In single-channel mode only the first series carries a
// measurement, so the second series and spectrum are left as they are.
void Publish(MeasurementRecord& record, int mode, int block, double* a, double* b) {
    const int n = record.samplesPerBlock;
    const bool dual = mode == 3;
    record.samplesAcquired.store(n);
    {
        CSingleLock lock(&seriesLock, true);
        std::memcpy(record.timeSeries1, a, sizeof(double) * n);
        if (dual) std::memcpy(record.timeSeries2, b, sizeof(double) * n);
    }
    CSingleLock lock(&spectrumLock, true);
    const double df = static_cast<double>(record.rate) / n;
    PowerSpectrum(n, a, df);
    if (dual) PowerSpectrum(n, b, df);
    for (int k = 0; k < n / 2; ++k) {
        record.spectrum1[k] = (block * record.spectrum1[k] + a[2 * k + 1]) / (block + 1);
        if (dual) record.spectrum2[k] = (block * record.spectrum2[k] + b[2 * k + 1]) / (block + 1);
    }
    record.spectrum1[0] = 0.0;
    record.spectrum2[0] = 0.0;
    ++record.averagesDone;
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

// The blocks of the run. Returns normally when the run completed or was stopped; a port
// failure propagates.
void Acquire(CSerialPort& port, MeasurementRecord& record, int mode, BlockBuffers& buffers, int blocks) {
    ProgramBox(port, record, mode);
    for (int block = 0; block < blocks; ++block) {
        record.samplesAcquired.store(0);
        proto::SendAll(port, proto::AddressCommand());
        proto::SendAll(port, proto::SampleCommand());
        WaitForEndOfSampling(port, record);
        if (StopRequested()) {
            record.status.fetch_or(STATUS_STOPPED);
            return;
        }
        proto::SendAll(port, proto::AddressCommand());
        proto::SendAll(port, proto::MemoryReadCommand());
        ReadMemory(port, record, mode, buffers.a.get(), buffers.b.get());
        port.WriteByte(proto::kEsc);
        // Also a block whose last group was read just before the stop arrived is dropped:
        // a stopped run publishes nothing of the block it was in.
        if (StopRequested()) {
            record.status.fetch_or(STATUS_STOPPED);
            return;
        }
        Publish(record, mode, block, buffers.a.get(), buffers.b.get());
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
    if (!ParametersValid(*record)) return Refuse(*record, STATUS_BAD_PARAMETERS);

    record->running.store(1);
    record->samplesAcquired.store(0);
    {
        CSingleLock lock(&spectrumLock, true);
        record->averagesDone = 0;
    }
    const std::string portName = runPortName;
    const int blocks = record->averagesRequested;

    CSerialPort port;
    if (port.Open(portName, kBaudRate, kByteSize) != 0) return Refuse(*record, STATUS_PORT_FAILED);

    BlockBuffers buffers;
    if (!buffers.Allocate(record->samplesPerBlock)) {
        port.Close();
        return Refuse(*record, STATUS_NO_MEMORY);
    }

    record->status.store(STATUS_RUNNING);
    const int mode = proto::ChannelMode(record->channel1, record->channel2);
    bool linkFailed = false;
    try {
        Acquire(port, *record, mode, buffers, blocks);
    } catch (...) {
        // A byte not echoed or not answered in time, or the device gone: the dialogue cannot
        // be resumed. Nothing of the unfinished block has been published.
        linkFailed = true;
        LeaveBoxIdle(port);
    }
    Drain(port);
    port.Close();
    if (linkFailed) record->status.fetch_or(STATUS_LINK_FAILED);
    // A run that ends inside a block (stopped or failed) has counted that block's samples
    // from 0 again, although the record still holds this run's last complete block. Show and
    // export that block instead of an empty window. (The worker is the only writer of
    // averagesDone, so it may read it without the lock.)
    if (record->averagesDone > 0) record->samplesAcquired.store(record->samplesPerBlock);

    // averagesRequested first, running last: once running is 0 the user interface may store
    // a new request for the next run, which must not be overwritten here.
    record->runFinished = UtcSecondsNow();
    record->averagesRequested = 1;
    record->running.store(0);
    return 0;
}
