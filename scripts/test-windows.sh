#!/usr/bin/env bash
# The Windows build and its tests under Wine (scripts/test.sh --windows).
# Usage: scripts/test-windows.sh [BUILD_DIR]   (build-windows/ by default)
#
# Builds once with MinGW-w64 and tests several things from that build: the
# Qt-free unit tests, kavelo-cli.exe against the Linux kavelo-cli, and, when a
# Qt for MinGW is found, kavelo-dsp.exe: the platform tests, the deployed
# folder in a fresh Wine prefix, the end-to-end test on a virtual display, the
# installer (silent install, start, uninstall) and the GUI test program.
# The time of every step is printed ("time: STEP N s") for the CI budget.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="$(realpath -m "${1:-$ROOT/build-windows}")"
cd "$ROOT"
JOBS="$(nproc 2>/dev/null || echo 2)"

# shellcheck source=step-times.sh
. "$ROOT/scripts/step-times.sh"

step "Linux reference kavelo-cli"
# The references: the Linux kavelo-cli and the layout probe (already built
# when the Linux tests ran).
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$JOBS" --target kavelo-cli kavelo-e2e-probe

step "Windows build"
bash scripts/windows-build.sh "$BUILD_DIR"
qt_prefix="$(cat "$BUILD_DIR/qt-prefix")"
gui=OFF
[ -n "$qt_prefix" ] && gui=ON

if [ "$gui" = ON ]; then
  step "deploy and package"
  bash packaging/windows/package.sh "$BUILD_DIR" "$qt_prefix"
fi

# --- Wine --------------------------------------------------------------------
step "Wine prefix"
# A prefix of its own (cmake/wine-run.sh sets the rest).
export WINEPREFIX="$BUILD_DIR/wine-prefix" WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
export DISPLAY=
if [ "$gui" = ON ]; then
  # One virtual display for every Wine program of the run: the prefix's
  # desktop process keeps the display it was started with.
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 1600x1000x24 -dpi 96 -nolisten tcp -noreset \
    >"$BUILD_DIR/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 30 -u "$display_fd" display_number || {
    echo "test-windows: Xvfb did not start:" >&2
    cat "$BUILD_DIR/xvfb.log" >&2
    exit 1
  }
  export DISPLAY=":$display_number" KAVELO_WINE_DISPLAY=":$display_number"
fi
# The Wine server and the prefix's services start before ctest, detached:
# started by the first test they would hold ctest's output pipe open and
# ctest would wait for ever.
# (A server already running for this prefix refuses to start twice: fine.)
setsid wineserver -p </dev/null >/dev/null 2>&1 || true
setsid wine wineboot </dev/null >"$BUILD_DIR/wineboot.log" 2>&1

step "tests under Wine"
# Tests about Linux alone are labelled and left out; every test has a bound.
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" -LE 'linux-only|wine-cannot' \
      --timeout 600
step ""
