// The simulated device under test: its complex gain against the textbook formulas, the
// SPEC texts it accepts, and the box's input 5 carrying its steady state (and the skew).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "device/protocol.h"
#include "sim/box_protocol.h"
#include "sim/dut_model.h"
#include "sim/dut_noise_path.h"
#include "sim/signal_model.h"

namespace {

using sim::BoxProtocol;
using sim::DutSpec;
using Clock = BoxProtocol::Clock;
constexpr double kPi = std::numbers::pi;

double Degrees(std::complex<double> h) { return std::arg(h) * 180.0 / kPi; }
double Db(std::complex<double> h) { return 20.0 * std::log10(std::abs(h)); }

TEST(DutGain, MatchesTheFormulasAtTheirCharacteristicFrequencies) {
    struct Case {
        const char* spec;
        double hertz;
        double db;       // expected gain
        double degrees;  // expected phase
    };
    // Hand-derived: a first-order section at its corner is 1/(1+j) or j/(1+j): -3.0103 dB,
    // ∓45°; a second-order low-pass at f0 is 1/(j/Q) = -jQ: 20·log10(Q) dB, -90°; the
    // band-pass at f0 is exactly 1; a quarter-period delay (1 ms at 250 Hz) is -90°; one
    // decade above a first-order corner: 1/(1+10j), -20.043 dB, -84.289°.
    const Case cases[] = {
        {"lowpass:1000", 1000.0, -3.0103, -45.0},     {"highpass:1000", 1000.0, -3.0103, 45.0},
        {"lowpass2:500:4", 500.0, 12.0412, -90.0},    {"bandpass:2000:5", 2000.0, 0.0, 0.0},
        {"delay:1e-3", 250.0, 0.0, -90.0},            {"lowpass:100", 1000.0, -20.0432, -84.2894},
        {"none", 12345.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        DutSpec spec;
        std::string error;
        ASSERT_TRUE(sim::ParseDut(c.spec, spec, error)) << c.spec << ": " << error;
        const auto h = sim::DutGain(spec, c.hertz);
        EXPECT_NEAR(Db(h), c.db, 1e-4) << c.spec;
        EXPECT_NEAR(Degrees(h), c.degrees, 1e-4) << c.spec;
    }
    // What passes DC: the low-passes and the delay do, the high-pass and band-pass do not.
    for (const char* text : {"lowpass:10", "lowpass2:10:0.7", "delay:0.5"}) {
        DutSpec spec;
        std::string error;
        ASSERT_TRUE(sim::ParseDut(text, spec, error));
        EXPECT_EQ(sim::DutGain(spec, 0.0), std::complex<double>(1.0)) << text;
    }
    for (const char* text : {"highpass:10", "bandpass:10:3"}) {
        DutSpec spec;
        std::string error;
        ASSERT_TRUE(sim::ParseDut(text, spec, error));
        EXPECT_EQ(std::abs(sim::DutGain(spec, 0.0)), 0.0) << text;
    }
}

TEST(ParseDut, AcceptsTheFiveShapesAndRefusesAnythingElseWithAReason) {
    struct Good {
        const char* text;
        DutSpec::Kind kind;
        double hertz, q, seconds;
    };
    const Good good[] = {
        {"lowpass:1000", DutSpec::Kind::Lowpass, 1000.0, 0.0, 0.0},
        {"highpass:2.5e3", DutSpec::Kind::Highpass, 2500.0, 0.0, 0.0},
        {"lowpass2:1000:0.707", DutSpec::Kind::Lowpass2, 1000.0, 0.707, 0.0},
        {"bandpass:2000:5", DutSpec::Kind::Bandpass, 2000.0, 5.0, 0.0},
        {"delay:2.5e-6", DutSpec::Kind::Delay, 0.0, 0.0, 2.5e-6},
        {"delay:0", DutSpec::Kind::Delay, 0.0, 0.0, 0.0},
    };
    for (const Good& g : good) {
        DutSpec spec;
        std::string error;
        ASSERT_TRUE(sim::ParseDut(g.text, spec, error)) << g.text << ": " << error;
        EXPECT_EQ(spec.kind, g.kind) << g.text;
        EXPECT_DOUBLE_EQ(spec.hertz, g.hertz) << g.text;
        EXPECT_DOUBLE_EQ(spec.q, g.q) << g.text;
        EXPECT_DOUBLE_EQ(spec.seconds, g.seconds) << g.text;
        // The formatted text reads back to the same device.
        DutSpec again;
        ASSERT_TRUE(sim::ParseDut(sim::FormatDut(spec), again, error)) << sim::FormatDut(spec);
        EXPECT_EQ(again.kind, spec.kind);
        EXPECT_EQ(again.hertz, spec.hertz);
        EXPECT_EQ(again.q, spec.q);
        EXPECT_EQ(again.seconds, spec.seconds);
    }
    struct Bad {
        const char* text;
        const char* reason;  // a part of the message
    };
    const Bad bad[] = {
        {"", "expected lowpass:FC"},
        {"notch:1000:3", "expected lowpass:FC"},
        {"lowpass", "takes 1 number"},
        {"lowpass:1000:3", "takes 1 number"},
        {"bandpass:2000", "takes 2 numbers"},
        {"lowpass:abc", "not a number"},
        {"lowpass:1k", "not a number"},
        {"lowpass:inf", "not a number"},
        {"lowpass:nan", "not a number"},
        {"lowpass:0", "above 0 Hz"},
        {"highpass:-5", "above 0 Hz"},
        {"bandpass:2000:0", "Q must be above 0"},
        {"delay:-1e-3", "between 0 and 1 s"},
        {"delay:2", "between 0 and 1 s"},
    };
    for (const Bad& b : bad) {
        DutSpec spec;
        spec.kind = DutSpec::Kind::Delay;
        spec.seconds = 0.25;
        std::string error;
        EXPECT_FALSE(sim::ParseDut(b.text, spec, error)) << b.text;
        EXPECT_NE(error.find(b.reason), std::string::npos) << b.text << ": " << error;
        EXPECT_EQ(spec.kind, DutSpec::Kind::Delay) << "untouched on failure";
        EXPECT_EQ(spec.seconds, 0.25);
    }
    EXPECT_TRUE(sim::ValidSkew(2.5e-6));
    EXPECT_TRUE(sim::ValidSkew(-1.0));
    EXPECT_FALSE(sim::ValidSkew(1.5));
    EXPECT_FALSE(sim::ValidSkew(std::nan("")));
    double skew = 7.0;
    EXPECT_TRUE(sim::ParseSkew("-2.5e-6", skew));
    EXPECT_EQ(skew, -2.5e-6);
    for (const char* text : {"", "nan", "2", "1e-6s", "x"}) EXPECT_FALSE(sim::ParseSkew(text, skew)) << text;
    EXPECT_EQ(skew, -2.5e-6);
}

// ---- The box's block, read back as volts, fitted at the generator's actual frequency ----

std::vector<std::uint8_t> Feed(BoxProtocol& box, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out;
    for (auto b : bytes) box.OnHostByte(b, Clock::time_point{}, out);
    box.Tick(Clock::time_point{}, out);
    return out;
}

struct Block {
    std::vector<double> first, second;  // volts, through the program's calibration
    double rate = 0.0, hertz = 0.0;      // actual, from the words
};

// One dual block of `n` pairs of inputs 1 and 5 with the generator at `hertz` (amplitude code
// 2824 = 1 V, offset `dac4` code) and the clock of `rate`.
Block Sample(BoxProtocol& box, double rate, double hertz, std::uint32_t n, std::int16_t dac4 = 0) {
    Feed(box, proto::SetFrequencyCommand(proto::FrequencyWord(32.0 * rate), proto::kTargetSampleClock));
    Feed(box, proto::SetFrequencyCommand(proto::FrequencyWord(hertz), proto::kTargetSineGenerator));
    Feed(box, proto::DacCommand(3, dac4));
    Feed(box, proto::ConfigureCommand(proto::ChannelCode(1, 5), 3, n));
    Feed(box, proto::AddressCommand());
    Feed(box, proto::SampleCommand());
    Feed(box, proto::AddressCommand());
    Feed(box, proto::MemoryReadCommand());
    Block block;
    block.rate = sim::SignalModel::SampleRate(proto::FrequencyWord(32.0 * rate));
    block.hertz = sim::SignalModel::SineHertz(proto::FrequencyWord(hertz));
    for (std::uint32_t r = 0; r < n / 2; ++r) {
        const auto bytes = Feed(box, {proto::kRequest});
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 4) {
            // The program's calibrations of the two groups.
            block.first.push_back((proto::SampleWord(bytes[i], bytes[i + 1]) - 68) * 10.0 / 31144.0);
            block.second.push_back((proto::SampleWord(bytes[i + 2], bytes[i + 3]) + 37) * 10.0 / 30759.0);
        }
    }
    Feed(box, {proto::kEsc});
    return block;
}

// Least squares of x[n] = a·cos(ωn/rate) + b·sin(ωn/rate) + c; the complex amplitude
// b + j·a (the phasor of a sine) and c.
struct Fit {
    std::complex<double> phasor;
    double dc;
};
Fit FitSine(const std::vector<double>& x, double hertz, double rate) {
    double m[3][4] = {};
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double w = 2.0 * kPi * hertz * static_cast<double>(n) / rate;
        const double basis[3] = {std::cos(w), std::sin(w), 1.0};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) m[i][j] += basis[i] * basis[j];
            m[i][3] += basis[i] * x[n];
        }
    }
    for (int i = 0; i < 3; ++i) {  // Gauss-Jordan; the matrix is well conditioned here
        for (int k = 0; k < 3; ++k) {
            if (k == i) continue;
            const double f = m[k][i] / m[i][i];
            for (int j = 0; j < 4; ++j) m[k][j] -= f * m[i][j];
        }
    }
    const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], c = m[2][3] / m[2][2];
    return {std::complex<double>(b, a), c};
}

// A block that samples neither input 3 nor 7 draws the noise path's random numbers without
// designing or running its filter: the random stream goes on exactly as when the path is made,
// so every other input's noise is the same sample for sample.
TEST(DutNoisePath, ABlockThatDoesNotReadItDrawsTheSameRandomNumbers) {
    for (const char* spec : {"lowpass:1000", "delay:0.0012", "bandpass:2000:5"}) {
        SCOPED_TRACE(spec);
        DutSpec dut;
        std::string error;
        ASSERT_TRUE(sim::ParseDut(spec, dut, error)) << error;
        std::mt19937_64 made(7), skipped(7);
        sim::DutNoisePath a, b;
        a.Fill(dut, 1000, 20000.0, 0.1, 0.01, made, true);
        b.Fill(dut, 1000, 20000.0, 0.1, 0.01, skipped, false);
        EXPECT_EQ(made(), skipped());
        // And a block that reads it after one that did not is the block it always was.
        a.Fill(dut, 512, 40000.0, 0.1, 0.01, made, true);
        b.Fill(dut, 512, 40000.0, 0.1, 0.01, skipped, true);
        for (long k = 0; k < 512; ++k) {
            ASSERT_EQ(a.Source(k), b.Source(k));
            ASSERT_EQ(a.Output(k), b.Output(k));
        }
    }
}

TEST(SimulatedDut, InputFiveCarriesTheExactSteadyStateAndInputOneTheGenerator) {
    struct Case {
        const char* spec;
        double hertz, rate;
    };
    const Case cases[] = {
        {"lowpass:1000", 1000.0, 20000.0},   {"lowpass:1000", 7000.0, 50000.0},
        {"highpass:300", 100.0, 5000.0},     {"lowpass2:1500:2", 1500.0, 20000.0},
        {"bandpass:2000:5", 2100.0, 20000.0}, {"delay:2e-4", 1234.0, 20000.0},
    };
    for (const Case& c : cases) {
        DutSpec spec;
        std::string error;
        ASSERT_TRUE(sim::ParseDut(c.spec, spec, error));
        BoxProtocol box(3, true);
        box.SetDut(spec);
        const Block block = Sample(box, c.rate, c.hertz, 4096, 3276);  // offset code 3276: 1.16 V
        const Fit in = FitSine(block.first, block.hertz, block.rate);
        const Fit out = FitSine(block.second, block.hertz, block.rate);
        // The generator: amplitude 1 V (code 2824 · 1.16 · 10 / 32768 = 0.99976 V peak to peak)
        // as a sine of half of it, on the offset plus half the amplitude.
        const double amplitude = 2824 * 1.16 * 10.0 / 32768.0;
        const double offset = 3276 * 1.16 * 10.0 / 32768.0;
        EXPECT_NEAR(std::abs(in.phasor), amplitude / 2.0, 2e-4) << c.spec;
        EXPECT_NEAR(in.dc, offset + amplitude / 2.0, 2e-4) << c.spec;
        // The ratio is the formula's gain at the actual frequency (noise 0.2 mV rms on 4096
        // samples leaves ~1e-5 relative error; the tolerances allow for the converters' steps).
        const auto expected = sim::DutGain(spec, block.hertz);
        const auto measured = out.phasor / in.phasor;
        EXPECT_NEAR(Db(measured), Db(expected), 0.005) << c.spec;
        EXPECT_NEAR(Degrees(measured / expected), 0.0, 0.05) << c.spec;
        EXPECT_NEAR(out.dc, sim::DutGain(spec, 0.0).real() * (offset + amplitude / 2.0), 1e-3) << c.spec;
    }
}

TEST(SimulatedDut, SkewDelaysTheSecondChannelsSamplingInstant) {
    // Both inputs on the generator; channel 2 sampling 2.5 µs late sees the sine 2π·f·2.5 µs
    // further on: +9° at 10 kHz (360 · 1e4 · 2.5e-6), whatever the input.
    for (const double skew : {0.0, 2.5e-6, -1e-5}) {
        BoxProtocol box(5, true);
        box.SetSkew(skew);
        const Block block = Sample(box, 100000.0, 10000.0, 4096);
        const auto h = FitSine(block.second, block.hertz, block.rate).phasor /
                       FitSine(block.first, block.hertz, block.rate).phasor;
        EXPECT_NEAR(Degrees(h), 360.0 * block.hertz * skew, 0.02) << skew;
        EXPECT_NEAR(std::abs(h), 1.0, 1e-3) << skew;
    }
}

// FNV-1a of the words, to pin a whole block.
std::uint64_t Fnv(const std::vector<double>& a, const std::vector<double>& b) {
    std::uint64_t h = 1469598103934665603ull;
    for (const auto* v : {&a, &b}) {
        for (double x : *v) {
            const auto word = static_cast<std::int64_t>(std::llround(x * 1e6));
            for (int i = 0; i < 8; ++i) {
                h ^= static_cast<std::uint8_t>(word >> (8 * i));
                h *= 1099511628211ull;
            }
        }
    }
    return h;
}

TEST(SimulatedDut, WithoutADeviceTheBoxSamplesWhatItAlwaysDid) {
    // The hash of a default block of inputs 1 and 5 (seed 1, 1 kHz, 20,000 samples/s), taken
    // from the box before the device under test existed.
    BoxProtocol box(1, true);
    const Block block = Sample(box, 20000.0, 1000.0, 512);
    EXPECT_EQ(Fnv(block.first, block.second), 0xb1f5b9fc46c328a6ull) << std::hex << Fnv(block.first, block.second);
}

}  // namespace
