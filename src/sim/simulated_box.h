#pragma once
// The simulated box: the box's side of the command protocol on the master side of a
// pseudo-terminal, so that the program's real serial code talks to it through the slave
// device path. It serves on its own thread from Start until Stop (or destruction).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/dut_model.h"

namespace sim {

struct FaultSpec {
    enum class Kind { None, NoEchoAfter, StallAfter, HangupAfter, GarbageEcho, Overrange };
    Kind kind = Kind::None;
    std::uint64_t afterBytes = 0;  // K, counted in bytes from the host
};
// "no-echo-after=K", "stall-after=K", "hangup-after=K", "garbage-echo", "overrange";
// false (and `out` untouched) for anything else.
bool ParseFault(const std::string& text, FaultSpec& out);

struct Options {
    bool fast = false;    // no sampling time and no line pacing
    bool noPace = false;  // no line pacing, sampling still takes N / rate
    // Paced bytes kept to their moments by polling instead of sleeping, as a UART keeps them:
    // the system's wake-up delays then no longer add to the line's time. Keeps a core busy
    // while the box runs, so it is for timing measurements only.
    bool exactTiming = false;
    std::uint64_t seed = 1;
    FaultSpec fault;
    // A device under test between the generator and input 5 (none by default), and how many
    // seconds the second channel samples after the first (0 by default).
    DutSpec dut;
    double skewSeconds = 0.0;
    // One line per byte: "> XX T" host to box, "< XX T" box to host, T the seconds since the
    // box started (wire_trace::FormatLine, the form of the program's own trace).
    std::string traceFile;
    // Entries Trace() keeps; beyond it the oldest are dropped, so that a box that serves a
    // long session (the program's "SIM" port) does not grow without bound.
    std::size_t traceLimit = std::size_t{1} << 24;
};

struct TraceEntry {
    bool fromHost;  // true: host to box
    std::uint8_t byte;
};

class SimulatedBox {
public:
    explicit SimulatedBox(Options options = {});
    ~SimulatedBox();
    SimulatedBox(const SimulatedBox&) = delete;
    SimulatedBox& operator=(const SimulatedBox&) = delete;

    // Opens the pseudo-terminal and starts serving. false on failure.
    bool Start();
    void Stop();
    // The slave device path the program opens, e.g. /dev/pts/3.
    std::string DevicePath() const;

    // Every byte each way so far, in order.
    std::vector<TraceEntry> Trace() const;
    void ClearTrace();
    // The bytes the host sent, in order (the host's half of the trace).
    std::vector<std::uint8_t> HostBytes() const;

    // The box's output state as the host last set it (for tests and the signal model).
    struct OutputState {
        std::int16_t dac[4] = {0, 0, 0, 0};  // channel codes 0..3
        std::uint32_t sineWord = 0;
        std::uint32_t clockWord = 0;
        std::uint8_t relays = 0;
    };
    OutputState Outputs() const;

    // Changes the fault to inject from now on; byte counting restarts.
    //
    // The counted faults let the first K bytes from the host be answered normally and act
    // on byte K + 1: no-echo-after answers nothing from then on; stall-after answers nothing
    // for 5 s (longer than the port's read time-out) and then goes on; hangup-after drops
    // the line (the host sees a hang-up) and serves on a new pseudo-terminal, so that
    // DevicePath() changes. Stall and hang-up happen once; the others last until changed.
    void SetFault(FaultSpec fault);

    // Drops the line now, as hangup-after does when its byte arrives, but at a moment of the
    // caller's choosing: also while the host waits for a sampling to end and sends nothing.
    // The box serves on a new pseudo-terminal afterwards (DevicePath() changes). Returns once
    // the old line is closed; false when the box is not serving.
    bool HangUpNow();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Registers "SIM" with the port-name layer: the first open of "SIM" starts one box (with
// default options, line pacing on unless `fast`) that lives until the program exits.
void InstallSimulatedPort(bool fast = false);
// The same with the box's options given; a later call before the first open replaces them.
void InstallSimulatedPort(const Options& options);
// The box behind "SIM" once started, else nullptr.
SimulatedBox* InstalledBox();

}  // namespace sim
