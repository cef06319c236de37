#pragma once
// The window the block measurements analyse with: the 4-term Blackman-Harris window
// (-92 dB side lobes), periodic, so that harmonics far below a strong line stay readable.
//
// The spectrum windows a user chooses for the acquisition are a separate matter; this one is
// fixed, because the measurements must not change with that choice.

// w[0 .. n-1] of the periodic window, w_i = a0 - a1 cos(2 pi i/n) + a2 cos(4 pi i/n)
// - a3 cos(6 pi i/n) with a = 0.35875, 0.48829, 0.14128, 0.01168. n >= 1.
void FillMeasurementWindow(int n, double* w);

// Half the width of the window's main lobe in bins: its first zeros lie 4 bins from the
// centre of a tone.
inline constexpr int kMeasurementLobeHalfWidth = 4;
