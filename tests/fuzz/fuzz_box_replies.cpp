// Plays the box for the acquisition worker over a pseudo-terminal. The simulated box's protocol
// state machine answers every byte the worker sends; the fuzzer's input picks the run (block
// length, channels, number of blocks, a stop) and then changes the box's answers byte by byte:
// flips bits in them, slips in extra bytes, or hangs up. Whatever comes back, the worker must
// end its run in bounded time, and the record must hold only finite volts and powers.
//
// Input: byte 0 the run (bit 0: 64 or 128 samples; bits 1-3 and 4-6: the two channel
// selectors, modulo 5), byte 1 (bits 0-1: blocks 1 to 3; bits 2-7: a stop after that many
// times 8 host bytes, 0 for none); then one operation per answer byte:
//   0x00          the answer as the box gives it
//   0x01 .. 0xF7  the answer XOR that value
//   0xF8 .. 0xFE  an extra byte (the next input byte) before the answer
//   0xFF          hang up
// An input that runs out leaves the rest of the answers as they are.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "sim/box_protocol.h"
#include "sim/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;

// A run whose answers all come has no business waiting on a time-out; one that lasts this long
// is a hang.
constexpr auto kHangLimit = std::chrono::seconds(20);
// The largest magnitude a 16-bit word converts to: (32,767 + 37) * 10 / 30,759 V.
constexpr double kMaxVolts = 10.7;

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "fuzz_box_replies: %s\n", what);
    std::abort();
}

class InputOps {
public:
    InputOps(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Next(std::uint8_t& op) {
        if (m_at >= m_size) return false;
        op = m_data[m_at++];
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

void WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
}

void CheckRecord(int samples, int blocks) {
    if (theRecord.running.load() != 0) Finding("running still set after the worker ended");
    const int status = theRecord.status.load();
    const bool refused =
        status == STATUS_PORT_FAILED || status == STATUS_NO_MEMORY || status == STATUS_BAD_PARAMETERS;
    if (!refused &&
        (status & ~(STATUS_RUNNING | STATUS_STOPPED | STATUS_OVERRANGE | STATUS_LINK_FAILED)) != 0)
        Finding("status word outside its values");
    CSingleLock series(&seriesLock, true);
    for (int i = 0; i < samples; ++i) {
        if (!(std::abs(theRecord.timeSeries1[i]) <= kMaxVolts) ||
            !(std::abs(theRecord.timeSeries2[i]) <= kMaxVolts))
            Finding("a sample beyond what a word converts to");
    }
    series.Unlock();
    CSingleLock spectra(&spectrumLock, true);
    if (theRecord.averagesDone < 0 || theRecord.averagesDone > blocks) Finding("more blocks than requested");
    const bool ended = (status & (STATUS_STOPPED | STATUS_LINK_FAILED)) != 0;
    if (!refused && !ended && theRecord.averagesDone != blocks)
        Finding("a complete run without all its blocks");
    for (int k = 0; k < samples / 2; ++k) {
        if (!(theRecord.spectrum1[k] >= 0.0) || !std::isfinite(theRecord.spectrum1[k]) ||
            !(theRecord.spectrum2[k] >= 0.0) || !std::isfinite(theRecord.spectrum2[k]))
            Finding("a power that is negative or not finite");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int samples = (data[0] & 1) ? 128 : 64;
    int channel1 = ((data[0] >> 1) & 7) % 5;
    const int channel2 = ((data[0] >> 4) & 7) % 5;
    if (channel1 == 0 && channel2 == 0) channel1 = 1;
    const int blocks = 1 + (data[1] & 3) % 3;
    const std::size_t stopAfter = static_cast<std::size_t>(data[1] >> 2) * 8;
    InputOps ops(data + 2, size - 2);

    sim::PtyPair pty;
    if (!sim::OpenPty(pty)) return 0;

    theRecord.averagesRequested = blocks;
    RunRequest request;
    request.samplesPerBlock = samples;
    request.rate = 400000;
    request.channelCode = channel1 | (channel2 << 8);
    request.portName = pty.slavePath;
    if (PrepareRun(request) != PrepareResult::Ready || !LaunchRun()) Finding("the run did not start");

    sim::BoxProtocol box(1, /*instantSampling=*/true);
    std::size_t hostBytes = 0;
    bool hungUp = false;
    const auto deadline = Clock::now() + kHangLimit;
    std::vector<std::uint8_t> answer;
    std::vector<std::uint8_t> out;
    while (theRecord.running.load() != 0) {
        if (Clock::now() > deadline) Finding("the worker did not end its run");
        if (hungUp) {
            ::usleep(200);
            continue;
        }
        pollfd p{pty.master, POLLIN, 0};
        if (::poll(&p, 1, 1) <= 0 || !(p.revents & POLLIN)) continue;
        std::uint8_t buffer[256];
        const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
        if (n <= 0) continue;
        out.clear();
        for (ssize_t i = 0; i < n && !hungUp; ++i) {
            const auto now = Clock::now();
            answer.clear();
            box.OnHostByte(buffer[i], now, answer);
            box.Tick(now, answer);
            if (stopAfter != 0 && ++hostBytes == stopAfter) RequestStop();
            for (std::uint8_t byte : answer) {
                std::uint8_t op = 0;
                if (!ops.Next(op) || op == 0x00) {
                    out.push_back(byte);
                } else if (op == 0xFF) {
                    hungUp = true;
                    break;
                } else if (op >= 0xF8) {
                    std::uint8_t extra = 0;
                    ops.Next(extra);
                    out.push_back(extra);
                    out.push_back(byte);
                } else {
                    out.push_back(static_cast<std::uint8_t>(byte ^ op));
                }
            }
        }
        WriteAll(pty.master, out);
        if (hungUp) sim::ClosePty(pty);  // the worker's next transfer fails at once
    }
    JoinRun();
    sim::ClosePty(pty);
    CheckRecord(samples, blocks);
    return 0;
}
