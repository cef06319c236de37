#pragma once
// Conversion of computed pixel positions to int. Positions far beyond any screen or page are
// held at +-2^22, so that NaN, infinite or absurdly zoomed values never reach an int
// conversion (undefined behaviour) or the rasteriser's coordinate limits; NaN goes to -2^22.
namespace plot_pixel {

constexpr double kLimit = 1 << 22;

// Truncation toward zero, as (int)v.
inline int Truncate(double v) {
    if (v >= -kLimit && v <= kLimit) return static_cast<int>(v);
    return v > 0 ? static_cast<int>(kLimit) : -static_cast<int>(kLimit);
}

// (int)(v + 0.5), the rounding of tick positions.
inline int Round(double v) { return Truncate(v + 0.5); }

}  // namespace plot_pixel
