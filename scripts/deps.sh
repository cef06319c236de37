#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need.
# Idempotent: only missing packages are installed. Works as root or through sudo.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libserialport-dev libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libfftw3-dev libhdf5-dev
  zlib1g-dev
  fonts-dejavu-core xvfb xauth
  clang libclang-rt-14-dev ccache lld
  # the qel Python module, its tests (h5py reads qel-cli's files independently) and its example
  pybind11-dev python3-dev python3-numpy python3-pytest python3-h5py python3-matplotlib
  # the package and its smoke test (scripts/package-smoke.sh)
  dpkg-dev file lintian appstream desktop-file-utils man-db shared-mime-info
  xdotool imagemagick tesseract-ocr
)

missing=()
for p in "${packages[@]}"; do
  # dpkg-query's complaint about a package it never heard of goes into the pipe with the
  # status and simply does not match.
  if ! dpkg-query -W -f='${Status}' "$p" 2>&1 | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif [ -n "$(command -v sudo)" ]; then
  SUDO="sudo"
else
  echo "deps.sh: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi

echo "deps.sh: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
