#pragma once
// Conversion of computed pixel positions to int. Positions far beyond any screen or page are
// held at +-2^22, so that NaN, infinite or absurdly zoomed values never reach an int
// conversion (undefined behaviour) or the rasteriser's coordinate limits; NaN goes to -2^22.
namespace plot_pixel {

constexpr double kLimit = 1 << 22;

// Truncation toward zero, as (int)v. Written without branches so that loops over many points
// can be vectorised: a NaN fails the first comparison and ends up at -kLimit.
inline int Truncate(double v) {
    v = v > -kLimit ? v : -kLimit;
    v = v < kLimit ? v : kLimit;
    return static_cast<int>(v);
}

// (int)(v + 0.5), the rounding of tick positions.
inline int Round(double v) { return Truncate(v + 0.5); }

}  // namespace plot_pixel
