#include "analysis/simd_level.h"

namespace qel_analysis_detail {

bool SimdLevelSupported(SimdLevel level) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Harmless when already done; needed if a transform runs from a static initialiser.
    __builtin_cpu_init();
#endif
    switch (level) {
        case SimdLevel::kBaseline:
            return true;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        // __builtin_cpu_supports also checks that the operating system saves the wide
        // registers on a context switch.
        case SimdLevel::kAvx2:
            return __builtin_cpu_supports("avx2");
        // VL lets the 128-bit running twiddles use all 32 registers.
        case SimdLevel::kAvx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#else
        case SimdLevel::kAvx2:
            return false;
        case SimdLevel::kAvx512:
            return false;
#endif
    }
    return false;
}

SimdLevel BestSimdLevel() {
    static const SimdLevel best = SimdLevelSupported(SimdLevel::kAvx512) ? SimdLevel::kAvx512
                                  : SimdLevelSupported(SimdLevel::kAvx2) ? SimdLevel::kAvx2
                                                                         : SimdLevel::kBaseline;
    return best;
}

}  // namespace qel_analysis_detail
