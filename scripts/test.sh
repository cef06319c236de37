#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs the whole test suite.
#   scripts/test.sh                                normal build in build/
#   scripts/test.sh --sanitize=address,undefined   in build-asan/
#   scripts/test.sh --sanitize=thread              in build-tsan/
# Options:
#   --sanitize=LIST   sanitizers to build with (address, undefined, thread, or a list of them)
#   --build-dir=DIR   build folder instead of the one named above
#   --jobs=N          parallel compile jobs (default: the number of processors)
#   --soak            also run the soak test (label "soak"), which is left out otherwise
#   --no-deps         do not check the Debian packages
#   -- ARGS           further arguments for ctest (e.g. -- -R view_test)
# Exits non-zero on any failure: a build error, a failed test, or any sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

sanitize=""
build=""
jobs=$(nproc)
soak=0
deps=1
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize=*) sanitize="${1#--sanitize=}" ;;
    --build-dir=*) build="${1#--build-dir=}" ;;
    --jobs=*) jobs="${1#--jobs=}" ;;
    --soak) soak=1 ;;
    --no-deps) deps=0 ;;
    --) shift; ctest_args=("$@"); break ;;
    *) echo "test.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

# The sanitizers that can be combined: address with undefined (and leak, which address
# includes); thread alone. Anything else is refused before a long build starts.
has() { [[ ",$sanitize," == *",$1,"* ]]; }
if [ -n "$sanitize" ]; then
  for s in ${sanitize//,/ }; do
    case "$s" in
      address|undefined|leak|thread) ;;
      *) echo "test.sh: unknown sanitizer '$s' (address, undefined, leak, thread)" >&2; exit 2 ;;
    esac
  done
  if has thread && { has address || has leak; }; then
    echo "test.sh: the thread sanitizer cannot be combined with address or leak" >&2
    exit 2
  fi
fi
if [ -z "$build" ]; then
  if [ -z "$sanitize" ]; then build=build
  elif has thread; then build=build-tsan
  else build=build-asan
  fi
fi

if [ "$deps" = 1 ]; then scripts/deps.sh; fi

# The plain build is the one scripts/run.sh and the package use (no debug information); a
# sanitizer's report needs source lines, so those builds keep them.
extra=(-DCMAKE_BUILD_TYPE=Release)
if [ -n "$sanitize" ]; then
  # Benchmarks measure the plain build only.
  extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_SANITIZE="$sanitize" -DQEL_BUILD_BENCH=OFF)
fi
cmake -S . -B "$build" -G Ninja "${extra[@]}"
cmake --build "$build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
# Every finding ends the test that made it (a non-zero exit status), so ctest reports it.
if has address || has leak; then
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  # Leaks inside system libraries only (fontconfig, Qt's plugin loading); never our code.
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi
if has undefined; then
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
fi
if has thread; then
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
fi

labels=(-LE soak)
if [ "$soak" = 1 ]; then labels=(); fi
# Tests that measure bounded waits run two at a time at most, so that they are not starved.
ctest --test-dir "$build" --output-on-failure -j 2 "${labels[@]}" "${ctest_args[@]}"
