#include "analysis/bit_reversal.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace qel_analysis_detail {
namespace {

// Tiles of 2^kTileBits x 2^kTileBits elements. The rows of a tile lie a large power of two
// apart and so compete for the same cache sets; 8 rows of 8 values (two cache lines each)
// stay within the associativity of the first-level cache together with their partner tile.
constexpr unsigned kTileBits = 3;
constexpr std::size_t kTile = std::size_t{1} << kTileBits;

std::size_t reverseBits(std::size_t x, unsigned bits) {
    std::size_t r = 0;
    for (unsigned b = 0; b < bits; ++b) {
        r = (r << 1) | (x & 1);
        x >>= 1;
    }
    return r;
}

// The plain counting form, for lengths too short to tile.
void permuteSmall(Complex* data, unsigned m) {
    const std::size_t n = std::size_t{1} << m;
    const std::size_t half = n / 2;
    std::size_t j = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (i < j) std::swap(data[i], data[j]);
        std::size_t k = half;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
}

}  // namespace

// An index is split into high bits a, middle bits b and low bits c (a and c kTileBits wide);
// its reverse is rev(c) rev(b) rev(a). For one pair (b, rev(b)) the elements with every a and
// c form two tiles that map onto each other, so each swap stays inside two small tiles whose
// rows are read whole instead of striding across the whole array once per element.
void BitReversePermute(Complex* data, unsigned m) {
    if (m < 2 * kTileBits + 1) {
        permuteSmall(data, m);
        return;
    }
    const unsigned midBits = m - 2 * kTileBits;
    const unsigned highShift = m - kTileBits;
    const std::size_t rowStride = std::size_t{1} << highShift;
    std::size_t revTile[kTile];
    for (std::size_t t = 0; t < kTile; ++t) revTile[t] = reverseBits(t, kTileBits);

    const std::size_t midCount = std::size_t{1} << midBits;
    for (std::size_t b = 0; b < midCount; ++b) {
        const std::size_t br = reverseBits(b, midBits);
        if (br < b) continue;
        Complex* const tileA = data + (b << kTileBits);
        Complex* const tileB = data + (br << kTileBits);
        for (std::size_t a = 0; a < kTile; ++a) {
            Complex* const rowA = tileA + a * rowStride;
            Complex* const colB = tileB + revTile[a];
            if (b != br) {
                for (std::size_t c = 0; c < kTile; ++c) std::swap(rowA[c], colB[revTile[c] * rowStride]);
            } else {
                // The two tiles coincide: swap each pair once, from its lower index.
                for (std::size_t c = 0; c < kTile; ++c) {
                    Complex* const partner = colB + revTile[c] * rowStride;
                    if (rowA + c < partner) std::swap(rowA[c], *partner);
                }
            }
        }
    }
}

}  // namespace qel_analysis_detail
