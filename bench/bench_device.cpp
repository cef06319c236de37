// The serial link with the simulated box: echo round trips and memory reads over a real
// pseudo-terminal, paced and unpaced, and the box's block generation.
#include <benchmark/benchmark.h>

#include "device/protocol.h"
#include "device/serial_port.h"
#include "sim/box_protocol.h"
#include "sim/simulated_box.h"

namespace {

struct Link {
    explicit Link(bool fast)
        : box([fast] {
              sim::Options o;
              o.fast = fast;
              return o;
          }()) {
        box.Start();
        port.Open(box.DevicePath(), 115200, 8);
    }
    sim::SimulatedBox box;
    CSerialPort port;
};

// One command byte written and its echo read: the unit of every command.
void BM_EchoRoundTrip(benchmark::State& state) {
    Link link(state.range(0) != 0);
    for (auto _ : state) proto::Send(link.port, 'x');
    state.SetLabel(state.range(0) ? "fast" : "paced");
}
BENCHMARK(BM_EchoRoundTrip)->Arg(1)->Arg(0)->UseRealTime();

// A whole block read back four samples per request, as the worker does it.
void BM_MemoryRead(benchmark::State& state) {
    const bool fast = state.range(1) != 0;
    const auto n = static_cast<std::uint32_t>(state.range(0));
    Link link(fast);
    proto::SendAll(link.port, proto::SetFrequencyCommand(proto::FrequencyWord(32.0 * 400000), 1));
    proto::SendAll(link.port, proto::ConfigureCommand(0x0C, 1, n));
    for (auto _ : state) {
        proto::SendAll(link.port, proto::AddressCommand());
        proto::SendAll(link.port, proto::SampleCommand());
        link.port.WaitReadable(10000);
        link.port.ReadByte();
        proto::SendAll(link.port, proto::AddressCommand());
        proto::SendAll(link.port, proto::MemoryReadCommand());
        int sum = 0;
        for (std::uint32_t j = 0; j < n; j += 4) {
            link.port.WriteByte(proto::kRequest);
            for (int i = 0; i < 8; ++i) sum += link.port.ReadByte();
        }
        link.port.WriteByte(proto::kEsc);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetLabel(fast ? "fast" : "paced");
}
BENCHMARK(BM_MemoryRead)
    ->Args({1024, 1})
    ->Args({65536, 1})
    ->Args({1024, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The box filling its memory with one block (signal model and noise for every word).
void BM_BoxSampleBlock(benchmark::State& state) {
    sim::BoxProtocol box(1, true);
    std::vector<std::uint8_t> out;
    const auto n = static_cast<std::uint32_t>(state.range(0));
    for (auto b : proto::ConfigureCommand(proto::ChannelCode(1, 3), 3, n)) box.OnHostByte(b, {}, out);
    for (auto _ : state) {
        out.clear();
        for (auto b : proto::SampleCommand()) box.OnHostByte(b, {}, out);
        box.Tick({}, out);
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);  // words
}
BENCHMARK(BM_BoxSampleBlock)->Arg(1024)->Arg(1048576)->Unit(benchmark::kMillisecond);

}  // namespace
