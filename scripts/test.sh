#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs the whole test suite.
#   scripts/test.sh                          normal build in build/
#   scripts/test.sh --sanitize=address,undefined   in build-asan/
#   scripts/test.sh --sanitize=thread              in build-tsan/
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=""
for arg in "$@"; do
  case "$arg" in
    --sanitize=*) sanitize="${arg#--sanitize=}" ;;
    *) echo "test.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

scripts/deps.sh

build=build
extra=()
case "$sanitize" in
  "") ;;
  thread) build=build-tsan; extra=(-DQEL_SANITIZE=thread -DQEL_BUILD_BENCH=OFF) ;;
  *) build=build-asan; extra=(-DQEL_SANITIZE="$sanitize" -DQEL_BUILD_BENCH=OFF) ;;
esac

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}"
cmake --build "$build" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
case "$sanitize" in
  thread) export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" ;;
  "") ;;
  *) export ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}" ;;
esac
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
