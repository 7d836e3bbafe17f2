#!/usr/bin/env bash
# Installs the dependencies, configures, builds and runs every test with ctest.
# Usage: scripts/test.sh [--sanitize | --tsan | --windows]
#   --sanitize  AddressSanitizer + UBSan build of everything (build-asan/)
#   --tsan      ThreadSanitizer build of the Qt-free unit tests (build-tsan/):
#               the device link, queue, upgrade engine and virtual amplifier
#               are multithreaded
#   --windows   the Windows build with MinGW-w64 (build-windows/), run under
#               Wine: the Qt-free core, the virtual amplifier, kavelo-cli.exe
#               (compared with the Linux build's kavelo-cli in build/) and the
#               Qt-free unit tests; with a Qt for MinGW also kavelo-dsp.exe,
#               its deployed folder, the installer and the tests that drive
#               them on a virtual display. The Qt is taken from
#               KAVELO_QT_WINDOWS (an unpacked Qt or a folder holding
#               qt6.4.2-mingw64-posix.tar.xz), else ../shared/windows beside
#               the repository, else /work/shared/windows; without one the
#               application part is skipped with a message saying how to make
#               it (packaging/windows/build-qt.sh).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

BUILD_DIR="build"
EXTRA=()
case "${1:-}" in
  --sanitize)
    BUILD_DIR="build-asan"
    EXTRA=(-DKAVELO_SANITIZE=ON -DKAVELO_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug) ;;
  --tsan)
    BUILD_DIR="build-tsan"
    EXTRA=(-DKAVELO_TSAN=ON -DKAVELO_BENCH=OFF) ;;
  --windows)
    BUILD_DIR="build-windows" ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--sanitize | --tsan | --windows]" >&2; exit 2 ;;
esac

bash scripts/setup-deps.sh

JOBS="$(nproc 2>/dev/null || echo 2)"

if [ "${1:-}" = "--windows" ]; then
  exec bash "$ROOT/scripts/test-windows.sh" "$ROOT/$BUILD_DIR"
fi
cmake -S . -B "$BUILD_DIR" -G Ninja "${EXTRA[@]}"

if [ "${1:-}" = "--tsan" ]; then
  cmake --build "$BUILD_DIR" -j "$JOBS" --target kavelo_unit_tests
  # One process runs every case; a reported race fails it.
  TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1}" \
    "$BUILD_DIR/tests/kavelo_unit_tests" --gtest_brief=1
  exit 0
fi

cmake --build "$BUILD_DIR" -j "$JOBS"

# Widgets run on Qt's offscreen platform; no display is needed.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
if [ "${1:-}" = "--sanitize" ]; then
  # The GUI cases run in one process, as the application runs its windows one
  # after another: a window, timer or static one case leaves behind faults here.
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" -LE gui
  timeout 3600 "$BUILD_DIR/tests/gui/kavelo_gui_tests" --gtest_brief=1
  exit 0
fi
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
