/*
 * Puts 2^m values into bit-reversed order in place, by tiles when m allows.
 */
#include "analysis/bit_reversal.h"

#include <cstddef>
#include <utility>

namespace qel_analysis_detail {

void BitReversePermute(Complex* data, unsigned m) {
    if (m >= kMinTiledBits) {
        BitReverseTiled(data, m, [](Complex*, Complex*, std::size_t) {});
        return;
    }
    // The plain counting form, for lengths too short to tile.
    const std::size_t n = std::size_t{1} << m;
    const std::size_t half = n / 2;
    std::size_t j = 0;
    // Stops before the last index: its all-ones j would drive k to zero and never leave the inner
    // loop.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (i < j) std::swap(data[i], data[j]);
        // Adds one to j from the top bit down: with n = 8, 4 becomes 2, then 6.
        std::size_t k = half;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
}

}  // namespace qel_analysis_detail
