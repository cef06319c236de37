// Pins down that Fft and PowerSpectrum give bit for bit the output of the plain
// stage-by-stage loops (tests/analysis/reference_transform.h) for every power-of-two size
// up to 2^20, in both directions, including inputs full of signed zeros.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "analysis/fft.h"
#include "analysis/power_spectrum.h"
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
            case Fill::Uniform: x[i] = uniform(rng); break;
            case Fill::WideRange: x[i] = std::ldexp(uniform(rng), exponent(rng)); break;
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
        case Fill::Uniform: return "uniform";
        case Fill::WideRange: return "wide range";
        case Fill::SparseSignedZeros: return "signed zeros";
    }
    return "";
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(FftIdentity, EveryPowerOfTwoUpTo2To20MatchesPlainLoops) {
    for (unsigned m = 0; m <= 20; ++m) {
        const std::size_t n = std::size_t{1} << m;
        for (const Fill fill : {Fill::Uniform, Fill::WideRange, Fill::SparseSignedZeros}) {
            // The big sizes take most of the time; one fill is enough for them.
            if (m > 16 && fill != Fill::Uniform) continue;
            const std::vector<double> input = makeInput(2 * n, fill, 1000 + m);
            for (const int direction : {0, 1}) {
                std::vector<double> fast = input;
                std::vector<double> plain = input;
                Fft(direction, m, reinterpret_cast<Complex*>(fast.data()));
                reference::Fft(direction, m, reinterpret_cast<Complex*>(plain.data()));
                ASSERT_TRUE(sameBits(fast, plain))
                    << "m=" << m << " direction=" << direction << " fill=" << fillName(fill);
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

}  // namespace
