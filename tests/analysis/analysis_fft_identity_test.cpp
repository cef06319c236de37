// Pins down that Fft and PowerSpectrum match the plain stage-by-stage loops bit for bit.
//
// The loops are in reference_transform.h. Every power-of-two size up to 2^20, both directions,
// inputs full of signed zeros, every register width this processor offers and many ways of
// cutting the stages into sweeps.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/fft.h"
#include "analysis/power_spectrum.h"
#include "analysis/simd_level.h"
#include "analysis/transform_tables.h"
#include "reference_transform.h"

namespace {

enum class Fill { Uniform, WideRange, SparseSignedZeros };

std::vector<double> makeInput(std::size_t count, Fill fill, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-300, 300);
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i) {
        switch (fill) {
            case Fill::Uniform:
                x[i] = uniform(rng);
                break;
            case Fill::WideRange:
                x[i] = std::ldexp(uniform(rng), exponent(rng));
                break;
            case Fill::SparseSignedZeros:
                // Mostly +0 and -0, a few ones: products with a twiddle of 0 or -0 must keep
                // the signs of the plain loops.
                x[i] = (rng() % 16 == 0) ? 1.0 : ((rng() & 1) ? -0.0 : 0.0);
                break;
        }
    }
    return x;
}

const char* fillName(Fill f) {
    switch (f) {
        case Fill::Uniform:
            return "uniform";
        case Fill::WideRange:
            return "wide range";
        case Fill::SparseSignedZeros:
            return "signed zeros";
    }
    return "";
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

using qel_analysis_detail::PlanShape;
using qel_analysis_detail::SimdLevel;

std::vector<SimdLevel> supportedLevels() {
    std::vector<SimdLevel> levels;
    for (const SimdLevel level : {SimdLevel::kBaseline, SimdLevel::kAvx2, SimdLevel::kAvx512}) {
        if (qel_analysis_detail::SimdLevelSupported(level)) levels.push_back(level);
    }
    return levels;
}

const char* levelName(SimdLevel level) {
    switch (level) {
        case SimdLevel::kBaseline:
            return "baseline";
        case SimdLevel::kAvx2:
            return "avx2";
        case SimdLevel::kAvx512:
            return "avx512";
    }
    return "";
}

TEST(FftIdentity, EveryPowerOfTwoUpTo2To20MatchesPlainLoops) {
    const std::vector<SimdLevel> levels = supportedLevels();
    for (unsigned m = 0; m <= 20; ++m) {
        const std::size_t n = std::size_t{1} << m;
        for (const Fill fill : {Fill::Uniform, Fill::WideRange, Fill::SparseSignedZeros}) {
            // The big sizes take most of the time; one fill is enough for them.
            if (m > 16 && fill != Fill::Uniform) continue;
            const std::vector<double> input = makeInput(2 * n, fill, 1000 + m);
            for (const int direction : {0, 1}) {
                std::vector<double> plain = input;
                reference::Fft(direction, m, reinterpret_cast<Complex*>(plain.data()));

                std::vector<double> fast = input;
                Fft(direction, m, reinterpret_cast<Complex*>(fast.data()));
                ASSERT_TRUE(sameBits(fast, plain))
                    << "m=" << m << " direction=" << direction << " fill=" << fillName(fill);

                for (const SimdLevel level : levels) {
                    fast = input;
                    qel_analysis_detail::FftWith(level, qel_analysis_detail::DefaultPlanShape(m), direction,
                                                 m, reinterpret_cast<Complex*>(fast.data()));
                    ASSERT_TRUE(sameBits(fast, plain))
                        << "m=" << m << " direction=" << direction << " fill=" << fillName(fill)
                        << " level=" << levelName(level);
                }
            }
        }
    }
}

TEST(FftIdentity, AnyCutIntoSweepsGivesTheSameBits) {
    // Sweeps of one, two or three stages in any order, tiles from tiny to larger than the
    // array, and a sweep that needs all of a tile: the order of the butterflies changes,
    // never their result.
    struct Cut {
        const char* name;
        std::vector<int> stages;
        unsigned tile0;
        unsigned tile1;
        std::size_t minGroups;
    };
    // At most kMaxSweeps sweeps; where a cut has too few (or too many) for m, the plan fills
    // up (or merges) the remaining stages itself.
    const std::vector<Cut> cuts = {
        {"one stage each", std::vector<int>(15, 1), 11, 15, 4},
        {"two stages each", std::vector<int>(10, 2), 11, 15, 4},
        {"three first, then ones", {3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 11, 15, 4},
        {"mixed", {3, 2, 1, 3, 2, 1, 3, 2, 1, 3}, 5, 9, 1},
        {"threes, tiny tiles", std::vector<int>(7, 3), 3, 4, 1},
        {"threes, whole-array tiles", std::vector<int>(7, 3), 30, 30, 4},
        {"threes, everything whole-array", std::vector<int>(7, 3), 1, 2, 64},
        {"too short, filled up in threes", {2}, 11, 15, 4},
        {"first-level tiles larger than second", std::vector<int>(7, 3), 12, 9, 2},
    };
    for (const unsigned m : {7u, 8u, 13u, 17u}) {
        const std::size_t n = std::size_t{1} << m;
        const std::vector<double> input = makeInput(2 * n, Fill::Uniform, 3000 + m);
        for (const int direction : {0, 1}) {
            std::vector<double> plain = input;
            reference::Fft(direction, m, reinterpret_cast<Complex*>(plain.data()));
            for (const Cut& cut : cuts) {
                PlanShape shape;
                ASSERT_LE(cut.stages.size(), static_cast<std::size_t>(qel_analysis_detail::kMaxSweeps));
                for (std::size_t i = 0; i < cut.stages.size(); ++i) shape.sweepStages[i] = cut.stages[i];
                shape.tileBits[0] = cut.tile0;
                shape.tileBits[1] = cut.tile1;
                shape.minGroups = cut.minGroups;
                for (const SimdLevel level : supportedLevels()) {
                    std::vector<double> fast = input;
                    qel_analysis_detail::FftWith(level, shape, direction, m,
                                                 reinterpret_cast<Complex*>(fast.data()));
                    ASSERT_TRUE(sameBits(fast, plain))
                        << "m=" << m << " direction=" << direction << " cut=" << cut.name
                        << " level=" << levelName(level);
                }
            }
        }
    }
}

TEST(PowerSpectrumIdentity, EveryPowerOfTwoUpTo2To20MatchesPlainLoops) {
    for (unsigned bits = 1; bits <= 20; ++bits) {
        const int n = 1 << bits;
        for (const Fill fill : {Fill::Uniform, Fill::SparseSignedZeros}) {
            if (bits > 16 && fill != Fill::Uniform) continue;
            const std::vector<double> input = makeInput(static_cast<std::size_t>(n), fill, 2000 + bits);
            for (const double df : {1.0, 0.0, 48.828125}) {
                std::vector<double> fast = input;
                std::vector<double> plain = input;
                PowerSpectrum(n, fast.data(), df);
                reference::PowerSpectrum(n, plain.data(), df);
                ASSERT_TRUE(sameBits(fast, plain)) << "n=" << n << " df=" << df << " fill=" << fillName(fill);
            }
        }
    }
}

// The tables kept per size (transform_tables.h): the first call of a size, every later call,
// calls from two threads at once and sizes beyond what is kept (so that tables are dropped and
// made again) all give the bits of the plain loops.
TEST(TransformTablesIdentity, FirstRepeatedAndConcurrentCallsGiveTheSameBits) {
    const std::vector<int> sizes = {64, 1024, 1 << 17, 1 << 20, 256, 4096, 1 << 12, 32};
    std::vector<std::vector<double>> inputs, spectra, forward, inverse;
    for (const int n : sizes) {
        inputs.push_back(makeInput(static_cast<std::size_t>(n), Fill::Uniform, 3000 + n));
        spectra.push_back(inputs.back());
        reference::PowerSpectrum(n, spectra.back().data(), 1.0);
        const unsigned m = static_cast<unsigned>(std::countr_zero(static_cast<unsigned>(n))) - 1;
        forward.push_back(inputs.back());
        reference::Fft(0, m, reinterpret_cast<Complex*>(forward.back().data()));
        inverse.push_back(inputs.back());
        reference::Fft(1, m, reinterpret_cast<Complex*>(inverse.back().data()));
    }
    qel_analysis_detail::ForgetTransformTables();
    // Each thread runs through all sizes twice, the two threads in opposite orders.
    const auto run = [&](bool reversed, std::vector<std::string>& failures) {
        for (int round = 0; round < 2; ++round) {
            for (std::size_t k = 0; k < sizes.size(); ++k) {
                const std::size_t i = reversed ? sizes.size() - 1 - k : k;
                const int n = sizes[i];
                const unsigned m = static_cast<unsigned>(std::countr_zero(static_cast<unsigned>(n))) - 1;
                std::vector<double> x = inputs[i];
                PowerSpectrum(n, x.data(), 1.0);
                if (!sameBits(x, spectra[i])) failures.push_back("spectrum n=" + std::to_string(n));
                x = inputs[i];
                Fft(0, m, reinterpret_cast<Complex*>(x.data()));
                if (!sameBits(x, forward[i])) failures.push_back("forward n=" + std::to_string(n));
                x = inputs[i];
                Fft(1, m, reinterpret_cast<Complex*>(x.data()));
                if (!sameBits(x, inverse[i])) failures.push_back("inverse n=" + std::to_string(n));
            }
        }
    };
    std::vector<std::string> first, second;
    std::thread other([&] { run(true, second); });
    run(false, first);
    other.join();
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_TRUE(first.empty()) << first.front();
}

}  // namespace
