// Pins down the cross-spectrum of two channels (against a direct DFT), its averaging, and the transfer function and coherence taken from it.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "analysis/cross_spectrum.h"
#include "analysis/fft.h"
#include "analysis/power_spectrum.h"
#include "analysis/window.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kN = 64;
constexpr double kRate = 1000.0;

std::vector<double> Script(unsigned seed, double tone) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::vector<double> x(kN);
    for (int i = 0; i < kN; ++i) x[i] = 0.25 + std::sin(2 * kPi * tone * i / kN + seed) + noise(rng);
    return x;
}

// The one-sided cross density of SciPy's csd for one block, written out from its definition:
// 2 conj(X_k) Y_k / (rate S2) with X_k = sum w_j x_j e^(-2 pi i jk/n); bin 0 is the product of
// the weighted means, as the power spectra keep the squared mean there.
std::vector<std::complex<double>> DirectCross(const std::vector<double>& x, const std::vector<double>& y,
                                              WindowKind kind) {
    double s1 = 0, s2 = 0;
    for (int j = 0; j < kN; ++j) {
        const double w = WindowValue(kind, j, kN);
        s1 += w;
        s2 += w * w;
    }
    std::vector<std::complex<double>> p(kN / 2);
    for (int k = 0; k < kN / 2; ++k) {
        std::complex<double> X, Y;
        for (int j = 0; j < kN; ++j) {
            const double w = WindowValue(kind, j, kN);
            const std::complex<double> e = std::polar(1.0, -2 * kPi * j * k / kN);
            X += w * x[j] * e;
            Y += w * y[j] * e;
        }
        p[k] = k == 0 ? std::conj(X) * Y / (s1 * s1) : 2.0 * std::conj(X) * Y / (kRate * s2);
    }
    return p;
}

struct Spectra {
    std::vector<double> x, y;       // PowerSpectrum's layout
    std::vector<Complex> bx, by;    // the kept amplitudes
};

Spectra Transform(std::vector<double> x, std::vector<double> y, const SpectrumWindow& window) {
    Spectra s{std::move(x), std::move(y), std::vector<Complex>(kN / 2), std::vector<Complex>(kN / 2)};
    WindowedPowerSpectrumWithBins(kN, s.x.data(), kRate / kN, window, s.bx.data());
    WindowedPowerSpectrumWithBins(kN, s.y.data(), kRate / kN, window, s.by.data());
    return s;
}

class CrossSpectrumWindows : public ::testing::TestWithParam<WindowKind> {};

TEST_P(CrossSpectrumWindows, OneBlockMatchesTheDirectDftAndLeavesThePowerSpectrumBitForBit) {
    std::vector<double> table(kN);
    const SpectrumWindow window = MakeSpectrumWindow(GetParam(), kN, table.data());
    const std::vector<double> x = Script(1, 5.0), y = Script(2, 5.0);
    const Spectra s = Transform(x, y, window);

    std::vector<double> plain = x;
    WindowedPowerSpectrum(kN, plain.data(), kRate / kN, window);
    EXPECT_EQ(0, std::memcmp(plain.data(), s.x.data(), sizeof(double) * kN));

    std::vector<double> re(kN / 2), im(kN / 2);
    FoldCrossSpectrum(CrossAveraging::kLinear, 0, 1, s.bx.data(), s.by.data(), re.data(), im.data(), kN / 2);
    const auto direct = DirectCross(x, y, GetParam());
    for (int k = 0; k < kN / 2; ++k) {
        const double scale = std::abs(direct[k]) + 1e-6;
        EXPECT_NEAR(re[k], direct[k].real(), 1e-12 * scale + 1e-15) << "bin " << k;
        EXPECT_NEAR(im[k], direct[k].imag(), 1e-12 * scale + 1e-15) << "bin " << k;
        // Pxx from the kept amplitudes is the power spectrum.
        EXPECT_NEAR(s.bx[k].re * s.bx[k].re + s.bx[k].im * s.bx[k].im, s.x[2 * k + 1], 1e-12 * s.x[2 * k + 1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, CrossSpectrumWindows,
                         ::testing::Values(WindowKind::kRectangular, WindowKind::kHann, WindowKind::kFlatTop));

TEST(CrossSpectrum, AveragesLikeThePowerSpectra) {
    std::vector<double> table(kN);
    const SpectrumWindow window = MakeSpectrumWindow(WindowKind::kHann, kN, table.data());
    std::vector<std::vector<std::complex<double>>> blocks;
    std::vector<double> linRe(kN / 2), linIm(kN / 2), expRe(kN / 2), expIm(kN / 2);
    for (int b = 0; b < 4; ++b) {
        const std::vector<double> x = Script(10 + b, 3.0), y = Script(20 + b, 3.0);
        blocks.push_back(DirectCross(x, y, WindowKind::kHann));
        const Spectra s = Transform(x, y, window);
        FoldCrossSpectrum(CrossAveraging::kLinear, b, 4, s.bx.data(), s.by.data(), linRe.data(), linIm.data(), kN / 2);
        FoldCrossSpectrum(CrossAveraging::kExponential, b, 2, s.bx.data(), s.by.data(), expRe.data(), expIm.data(),
                          kN / 2);
    }
    for (int k = 0; k < kN / 2; ++k) {
        // Linear: the mean of the four blocks. Exponential with B = 2: weights 1, 1/2, 1/2,
        // 1/2, so S = P1/8 + P2/8 + P3/4 + P4/2 (unrolling S += (P - S)/2 from the mean of two).
        const std::complex<double> mean = (blocks[0][k] + blocks[1][k] + blocks[2][k] + blocks[3][k]) / 4.0;
        const std::complex<double> expo = blocks[0][k] / 8.0 + blocks[1][k] / 8.0 + blocks[2][k] / 4.0 + blocks[3][k] / 2.0;
        const double tol = 1e-12 * (std::abs(mean) + std::abs(expo) + 1e-3);
        EXPECT_NEAR(linRe[k], mean.real(), tol);
        EXPECT_NEAR(linIm[k], mean.imag(), tol);
        EXPECT_NEAR(expRe[k], expo.real(), tol);
        EXPECT_NEAR(expIm[k], expo.imag(), tol);
    }
}

// A known system gives a known H1 and a coherence of 1: y a scaled copy of x, or x delayed by
// d samples around the block (rectangular window, so the circular delay is exact).
TEST(TransferAndCoherence, KnownSystems) {
    struct Case {
        const char* what;
        double gain;
        int delay;
    };
    for (const Case c : {Case{"gain 3", 3.0, 0}, Case{"inverted", -0.5, 0}, Case{"delay 3", 1.0, 3}}) {
        SCOPED_TRACE(c.what);
        std::vector<double> re(kN / 2), im(kN / 2), pxx(kN / 2), pyy(kN / 2);
        for (int b = 0; b < 3; ++b) {
            const std::vector<double> x = Script(30 + b, 4.0);
            std::vector<double> y(kN);
            for (int i = 0; i < kN; ++i) y[i] = c.gain * x[(i - c.delay + kN) % kN];
            const Spectra s = Transform(x, y, SpectrumWindow{});
            FoldCrossSpectrum(CrossAveraging::kLinear, b, 3, s.bx.data(), s.by.data(), re.data(), im.data(), kN / 2);
            for (int k = 0; k < kN / 2; ++k) {
                pxx[k] = (b * pxx[k] + s.x[2 * k + 1]) / (b + 1);
                pyy[k] = (b * pyy[k] + s.y[2 * k + 1]) / (b + 1);
            }
        }
        for (int k = 1; k < kN / 2; ++k) {
            const TransferValue h = TransferAt(pxx[k], re[k], im[k]);
            EXPECT_NEAR(h.gainDb, 20 * std::log10(std::abs(c.gain)), 1e-9) << "bin " << k;
            // exp(-2 pi i k d / n), plus 180 degrees for a negative gain, wrapped to (-180, 180].
            double phase = -360.0 * k * c.delay / kN + (c.gain < 0 ? 180.0 : 0.0);
            phase = std::remainder(phase, 360.0);
            if (phase == -180.0) phase = 180.0;
            EXPECT_NEAR(h.phaseDeg, phase, 1e-7) << "bin " << k;
            EXPECT_NEAR(CoherenceAt(pxx[k], pyy[k], re[k], im[k]), 1.0, 1e-12) << "bin " << k;
        }
    }
}

// Independent noise in the two channels: with B blocks the coherence estimate is about 1/B
// (its expectation for independent Gaussian bins), not 1.
TEST(TransferAndCoherence, IndependentNoiseFallsWithAverages) {
    constexpr int n = 1024;
    std::mt19937_64 rng(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> table(n);
    const SpectrumWindow window = MakeSpectrumWindow(WindowKind::kHann, n, table.data());
    for (const int blocks : {1, 10, 100}) {
        std::vector<double> re(n / 2), im(n / 2), pxx(n / 2), pyy(n / 2);
        for (int b = 0; b < blocks; ++b) {
            std::vector<double> x(n), y(n);
            for (int i = 0; i < n; ++i) x[i] = noise(rng), y[i] = noise(rng);
            std::vector<Complex> bx(n / 2), by(n / 2);
            WindowedPowerSpectrumWithBins(n, x.data(), kRate / n, window, bx.data());
            WindowedPowerSpectrumWithBins(n, y.data(), kRate / n, window, by.data());
            FoldCrossSpectrum(CrossAveraging::kLinear, b, blocks, bx.data(), by.data(), re.data(), im.data(), n / 2);
            for (int k = 0; k < n / 2; ++k) {
                pxx[k] = (b * pxx[k] + x[2 * k + 1]) / (b + 1);
                pyy[k] = (b * pyy[k] + y[2 * k + 1]) / (b + 1);
            }
        }
        double sum = 0;
        for (int k = 1; k < n / 2; ++k) sum += CoherenceAt(pxx[k], pyy[k], re[k], im[k]);
        const double mean = sum / (n / 2 - 1);
        EXPECT_NEAR(mean, 1.0 / blocks, 0.15 / blocks) << blocks << " blocks";
    }
}

TEST(TransferAndCoherence, BinsWithoutPowerHaveNoValue) {
    EXPECT_TRUE(std::isnan(TransferAt(0.0, 1.0, 1.0).gainDb));
    EXPECT_TRUE(std::isnan(CoherenceAt(1.0, 0.0, 0.0, 0.0)));
    EXPECT_EQ(CoherenceAt(1.0, 1.0, 1.0 + 1e-15, 0.0), 1.0);
}

}  // namespace
