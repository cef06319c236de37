#!/usr/bin/env bash
# The Debian package as a user gets it: builds it, checks its metadata (appstreamcli,
# desktop-file-validate, lintian), installs it with apt-get, and tries the installed programs from
# /usr/bin: the versions, a measurement on the simulated box, the man page, and the window on a
# real X server (Xvfb) driven from the keyboard with xdotool and checked on screenshots. The
# package is removed at the end, whatever happened.
#   scripts/package-smoke.sh [--build-dir=DIR] [--no-deps] [--keep]
# --build-dir: the build to package (default build/; configured without tests if new).
# Everything it writes goes to DIR/package-smoke/, which stays there with the screenshots and the
# program's output when a check fails (or with --keep), and is removed when all pass.
# Needs root or sudo (apt-get). Exits non-zero on the first failed check.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
deps=1
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir=*) build="${1#--build-dir=}" ;;
    --no-deps) deps=0 ;;
    --keep) keep=1 ;;
    *) echo "package-smoke.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

if [ "$deps" = 1 ]; then scripts/deps.sh; fi
if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi

work=$PWD/$build/package-smoke
rm -rf "$work"
mkdir -p "$work/shots"
phase_start=$SECONDS
phases=()
phase() {
  phases+=("$(printf '%-10s %4d s' "$1" $((SECONDS - phase_start)))")
  phase_start=$SECONDS
}
fail() {
  echo "package-smoke: FAILED: $*" >&2
  exit 1
}

# ---- build the package ----------------------------------------------------------------------
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=OFF \
    -DQEL_BUILD_BENCH=OFF
fi
rm -f "$build"/qel_*.deb
cmake --build "$build" --target package
debs=("$build"/qel_*.deb)
[ -f "${debs[0]}" ] || fail "no qel_*.deb in $build"
deb=$(realpath "${debs[0]}")
version=$(dpkg-deb -f "$deb" Version)
echo "package-smoke: $(basename "$deb"), version $version, $(stat -c %s "$deb") bytes"
dpkg-deb -I "$deb"
phase package

# ---- what the package holds, and its metadata -------------------------------------------------
dpkg-deb -c "$deb" | tee "$work/contents.txt"
for path in ./usr/bin/qel ./usr/bin/qel-cli ./usr/bin/qel-boxsim ./usr/lib/python3/dist-packages/qel/__init__.py \
  ./usr/share/applications/qel.desktop ./usr/share/mime/packages/qel.xml \
  ./usr/share/icons/hicolor/48x48/apps/qel.png ./usr/share/man/man1/qel.1.gz \
  ./usr/share/man/man1/qel-cli.1.gz ./usr/share/man/man1/qel-boxsim.1.gz \
  ./usr/share/doc/qel/copyright; do
  grep -q " $path\$" "$work/contents.txt" || fail "the package lacks $path"
done
# Only the type's definition: the caches are the machine's, built by the package system.
if grep ' ./usr/share/mime/' "$work/contents.txt" | grep -v -e '/$' -e ' ./usr/share/mime/packages/qel.xml$'; then
  fail "the package holds generated MIME files (above)"
fi
grep -q ' ./usr/share/metainfo/.*\.metainfo\.xml$' "$work/contents.txt" || fail "no AppStream metainfo"
depends=$(dpkg-deb -f "$deb" Depends)
echo "package-smoke: Depends: $depends"
[[ "$depends" == *libqt6widgets6* && "$depends" == *libc6* ]] || fail "Depends lacks the linked libraries"

dpkg-deb -x "$deb" "$work/root"
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml
desktop-file-validate "$work/root/usr/share/applications/qel.desktop"
# lintian's findings are listed; only errors fail the check.
lintian --fail-on error --display-info "$deb" | tee "$work/lintian.txt" || fail "lintian reports errors"
phase checks

# ---- install ------------------------------------------------------------------------------
removed=0
remove_package() {
  [ "$removed" = 0 ] || return 0
  removed=1
  echo "=== package-smoke: removing the package"
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get remove -y -qq qel
}
xvfb_pid=""
qel_pid=""
cleanup() {
  local rc=$?
  [ -z "$qel_pid" ] || kill "$qel_pid" 2>"$work/kill.log" || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>"$work/kill.log" || true
  remove_package || rc=1
  if [ "$rc" -eq 0 ] && [ "$keep" = 0 ]; then
    rm -rf "$work"
  elif [ "$rc" -eq 0 ]; then
    echo "package-smoke: screenshots, logs and program output kept in $work"
  else
    echo "package-smoke: screenshots, logs and program output left in $work" >&2
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq --reinstall "$deb"
phase install

# ---- the installed command-line programs --------------------------------------------------------
# The programs' settings and runtime files go to this run's folder, not the user's.
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
[ "$(command -v qel-cli)" = /usr/bin/qel-cli ] || fail "qel-cli is not /usr/bin/qel-cli"
[ "$(/usr/bin/qel-cli --version)" = "qel-cli $version" ] || fail "qel-cli --version: $(/usr/bin/qel-cli --version)"
[ "$(/usr/bin/qel-boxsim --version)" = "qel-boxsim $version" ] || fail "qel-boxsim --version"
[ "$(QT_QPA_PLATFORM=offscreen /usr/bin/qel --version)" = "QEL Version $version" ] || fail "qel --version"
/usr/bin/qel-cli --sim-fast measure --samples 1024 --ch1 1 --ch2 5 --quiet --output "$work/rows.txt" \
  --png "$work/shots/qel-cli.png"
rows=$(wc -l <"$work/rows.txt")
[ "$rows" -eq 1024 ] || fail "qel-cli measure wrote $rows rows, not 1024"
[ "$(identify -format %wx%h "$work/shots/qel-cli.png")" = 800x600 ] || fail "qel-cli --png"
[ "$(man -w qel-cli)" = /usr/share/man/man1/qel-cli.1.gz ] || fail "man -w qel-cli: $(man -w qel-cli)"
man -w qel qel-boxsim
# The package system's trigger built the MIME cache from the type's definition.
if [ -x /usr/bin/update-mime-database ]; then
  grep -q ':\*\.qel$' /usr/share/mime/globs2 || fail "*.qel is not in the system's MIME cache"
fi
# The Python module, from the package's dist-packages, for the system's python3.
(cd "$work" && /usr/bin/python3 -c "
import qel
assert qel.__file__ == '/usr/lib/python3/dist-packages/qel/__init__.py', qel.__file__
with qel.Box('SIM', fast=True) as box:
    m = box.measure(samples=1024, ch1=1, ch2=5)
m.save('py.qel')
assert qel.open('py.qel').volts[1].tobytes() == m.volts[1].tobytes()
print('package-smoke: qel', qel.__version__, m, m.stats()['channels'][0]['line_frequency'], 'Hz')
") || fail "the installed Python module"
[ "$(/usr/bin/qel-cli info "$work/py.qel" | sed -n 2p)" = "run: 1024 samples per block at 20000 samples/s (0.0512 s), inputs 1 and 5" ] ||
  fail "qel-cli info of the file the Python module wrote"
# A sweep and a log from the installed module (a fresh process: the simulated box with a lowpass).
(cd "$work" && /usr/bin/python3 -c "
import qel
with qel.Box('SIM', fast=True, dut='lowpass:2000') as box:
    r = box.sweep(1000, 4000, points=3)
    log = box.log('py-log.qel', blocks=2)
r.save('py-sweep.qel')
assert isinstance(qel.open('py-sweep.qel'), qel.Response) and isinstance(qel.open('py-log.qel'), qel.Log)
assert r.gain_db[0] > r.gain_db[-1] and len(log) == 2
print('package-smoke: qel', r, log)
") || fail "a sweep and a log with the installed Python module"
/usr/bin/qel-cli info "$work/py-log.qel" | grep -q '^rows: 2' || fail "qel-cli info of the log the Python module wrote"
phase cli

# ---- the installed window on a real X server ---------------------------------------------------
# Xvfb picks a free display number and writes it to descriptor 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>"$work/kill.log" || fail "Xvfb ended (see $work/xvfb.log)"
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start within 10 s"
export DISPLAY=:$(head -n 1 "$work/display")
unset WAYLAND_DISPLAY
echo "package-smoke: Xvfb on $DISPLAY"

QT_QPA_PLATFORM=xcb /usr/bin/qel --simulate >"$work/qel.out" 2>"$work/qel.err" &
qel_pid=$!

# Bounded waits: every step of the window gets a few seconds, no more.
window_named() { # NAME: prints the id of the visible window with that title
  timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1
}
keys() { # the user's key presses, one after another
  local key
  for key in "$@"; do
    xdotool key --clearmodifiers "$key"
    sleep 0.3
  done
}
shot() { # NAME: the whole screen as NAME.png
  import -window root "$work/shots/$1.png"
}
blue_pixels() { # FILE: how many pixels are the curve's blue (0, 0, 255)
  convert "$1" -alpha off -fill black +opaque '#0000ff' -fill white -opaque '#0000ff' \
    -format '%[fx:round(mean*w*h)]' info:
}
differing_pixels() { # A B: how many pixels differ in any channel
  convert "$1" "$2" -alpha off -compose difference -composite -colorspace gray -threshold 0 \
    -format '%[fx:round(mean*w*h)]' info:
}

main=$(window_named '^QEL') || fail "no QEL window within 20 s (see $work/qel.err)"
xdotool windowfocus --sync "$main"
sleep 1
shot start
before=$(blue_pixels "$work/shots/start.png")

# Measurement > Start: the menu opens on its first item. The curve grows while the block is
# read; it counts as drawn once it spans a good part of the chart.
keys alt+m Return
curve=0
for _ in $(seq 30); do
  sleep 0.5
  shot time-series
  after=$(blue_pixels "$work/shots/time-series.png")
  if [ $((after - before)) -ge 300 ]; then curve=1; break; fi
done
echo "package-smoke: blue pixels before Start $before, after $after"
[ "$curve" = 1 ] || fail "no blue time-series curve within 15 s of Measurement > Start"
sleep 1
shot time-series

# View > Spectrum: Toolbar, Status Bar, Time series, Spectrum.
keys alt+v Down Down Down Return
sleep 1.5
shot spectrum
changed=$(differing_pixels "$work/shots/time-series.png" "$work/shots/spectrum.png")
echo "package-smoke: pixels that change from the time series to the spectrum: $changed"
[ "$changed" -ge 2000 ] || fail "the spectrum view looks like the time-series view"

# Help > About QEL...
keys alt+h Return
about=$(window_named '^About QEL$') || fail "no About box within 20 s"
sleep 0.5
import -window "$about" "$work/shots/about.png"
# Read the text as a user would: enlarged for the OCR, which wants letters taller than a screen's.
convert "$work/shots/about.png" -colorspace gray -resize 400% "$work/about-large.png"
tesseract "$work/about-large.png" "$work/about" --psm 11 2>"$work/tesseract.log"
echo "package-smoke: the About box reads: $(tr '\n' ' ' <"$work/about.txt")"
grep -qF "QEL Version $version" "$work/about.txt" || fail "the About box does not show \"QEL Version $version\""
keys Return
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^About QEL$' >"$work/about-left.txt" || break
  sleep 0.1
done
[ ! -s "$work/about-left.txt" ] || fail "the About box did not close with OK"
# Without a window manager nobody hands the focus back to the main window.
xdotool windowfocus --sync "$main"

# File > Exit, and the program's own exit status. The measurement just made has not been saved,
# so the program asks first (Save, Discard, Cancel, with Save focused): a user who only tried
# it answers Discard.
keys alt+f x
sleep 2
if kill -0 "$qel_pid" 2>"$work/kill.log"; then
  import -window root "$work/shots/exit-prompt.png"
  prompt=$(xdotool search --pid "$qel_pid" --onlyvisible | tail -1)
  xdotool windowfocus --sync "$prompt"
  xdotool key Tab space
fi
status=""
for _ in $(seq 100); do
  if ! kill -0 "$qel_pid" 2>"$work/kill.log"; then
    status=0
    wait "$qel_pid" || status=$?
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "qel still runs 10 s after File > Exit"
qel_pid=""
[ "$status" -eq 0 ] || fail "qel ended with status $status (see $work/qel.err)"
phase window

remove_package
phase remove
echo "=== package-smoke: passed"
printf '%s\n' "${phases[@]}"
