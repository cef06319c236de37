#pragma once
// Internal to qel_analysis: the bit-reversal permutation that opens the transform.
// BitReverseTiled has internal linkage for the same reason as complex_ops.h: the sweep code
// of each instruction set compiles its own copy.
#include <cstddef>
#include <utility>

#include "analysis/fft.h"

namespace qel_analysis_detail {

// Swaps data[i] and data[rev(i)] for every i < rev(i), where rev reverses the low m bits.
void BitReversePermute(Complex* data, unsigned m);

// Tiles of 2^kTileBits x 2^kTileBits values. An index is split into high bits a, middle bits b
// and low bits c (a and c kTileBits wide); its reverse is rev(c) rev(b) rev(a). For one pair
// (b, rev(b)) the values with every a and c form two tiles that map onto each other, so each
// swap stays inside two small tiles instead of striding across the whole array once per value.
// Their rows lie a large power of two apart and compete for the same cache sets; 8 rows of 8
// values (two cache lines each) stay within the associativity of the first-level cache
// together with their partner tile. A row is also one group of the first three butterfly
// stages, which can therefore run on it while it is in cache.
constexpr unsigned kTileBits = 3;
constexpr std::size_t kTile = std::size_t{1} << kTileBits;
constexpr unsigned kMinTiledBits = 2 * kTileBits + 1;

namespace {

// Tiled permutation of 2^m values, m >= kMinTiledBits. After each tile pair is in place,
// calls done(tileA, tileB, rowStride): tileB is null when the tile maps onto itself; row a of
// a tile starts at tile + a * rowStride and holds kTile consecutive values.
template <class Done>
void BitReverseTiled(Complex* data, unsigned m, Done&& done) {
    const unsigned midBits = m - 2 * kTileBits;
    const std::size_t rowStride = std::size_t{1} << (m - kTileBits);
    std::size_t revTile[kTile];
    for (std::size_t t = 0; t < kTile; ++t) {
        std::size_t r = 0;
        for (unsigned bit = 0; bit < kTileBits; ++bit) r |= ((t >> bit) & 1) << (kTileBits - 1 - bit);
        revTile[t] = r;
    }

    const std::size_t midCount = std::size_t{1} << midBits;
    for (std::size_t b = 0; b < midCount; ++b) {
        std::size_t br = 0;
        for (unsigned bit = 0; bit < midBits; ++bit) br |= ((b >> bit) & 1) << (midBits - 1 - bit);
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
        done(tileA, b != br ? tileB : nullptr, rowStride);
    }
}

}  // namespace
}  // namespace qel_analysis_detail
