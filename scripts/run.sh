#!/usr/bin/env bash
# Installs what is missing, builds, and runs QEL on the simulated box.
# With a display: the desktop program. Without one (no DISPLAY, no WAYLAND_DISPLAY): the same
# demonstration through qel-cli, writing the rows and a picture of the measurement.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
mkdir -p build
# cmake's configure report goes to a log in the build folder; its errors still show.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >build/configure.log
cmake --build build -j "$(nproc)" --target qel qel-cli qel-boxsim

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/src/app/qel --simulate "$@"
fi

out=${QEL_DEMO_DIR:-$PWD/build/demo}
mkdir -p "$out"
echo "No display: running a demonstration measurement through qel-cli on the simulated box."
build/src/cli/qel-cli measure --port SIM --samples 4096 --rate 20000 --ch1 1 --ch2 5 \
  --output "$out/time-series.txt" --png "$out/time-series.png"
build/src/cli/qel-cli measure --port SIM --samples 4096 --rate 20000 --ch1 3 --averages 10 \
  --mode spectrum --output "$out/spectrum.txt" --png "$out/spectrum.png"
echo "Rows written to $out/time-series.txt and $out/spectrum.txt"
echo "Pictures written to $out/time-series.png and $out/spectrum.png"
