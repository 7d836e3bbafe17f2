#!/usr/bin/env bash
# Configures and builds the Windows build with MinGW-w64 (shared by
# scripts/test-windows.sh and scripts/package.sh --windows).
# Usage: scripts/windows-build.sh [BUILD_DIR]   (build-windows/ by default)
#
# The Qt for MinGW comes from KAVELO_QT_WINDOWS (an unpacked Qt, or a folder
# holding qt6.4.2-mingw64-posix.tar.xz), else ../shared/windows beside the
# repository, else /work/shared/windows; an archive is unpacked into
# BUILD_DIR/qt once. Without one, the application is left out (the Qt-free
# core, kavelo-cli.exe and the unit tests are built) and a message says how
# to make one. BUILD_DIR/qt-prefix holds the Qt used (empty: none).
# Prints "time: STEP N s" for each step.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="$(realpath -m "${1:-$ROOT/build-windows}")"
cd "$ROOT"
JOBS="$(nproc 2>/dev/null || echo 2)"

# shellcheck source=step-times.sh
. "$ROOT/scripts/step-times.sh"

step "dependencies"
bash scripts/setup-deps.sh --windows "$BUILD_DIR/deps"

# --- the Qt for MinGW --------------------------------------------------------
QT_ARCHIVE_NAME=qt6.4.2-mingw64-posix.tar.xz
qt_prefix=""
qt_archive=""
for candidate in "${KAVELO_QT_WINDOWS:-}" "$ROOT/../shared/windows" /work/shared/windows; do
  [ -n "$candidate" ] || continue
  if [ -f "$candidate/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
    qt_prefix="$(realpath "$candidate")"
    break
  fi
  if [ -f "$candidate/$QT_ARCHIVE_NAME" ]; then
    qt_archive="$(realpath "$candidate/$QT_ARCHIVE_NAME")"
    break
  fi
done
if [ -n "$qt_archive" ]; then
  step "unpack Qt"
  # Unpacked once per archive: the stamp holds the archive's checksum.
  sum="$(sha256sum "$qt_archive" | cut -d' ' -f1)"
  if [ -f "$qt_archive.sha256" ] && ! grep -q "$sum" "$qt_archive.sha256"; then
    echo "test-windows: $qt_archive does not match $qt_archive.sha256" >&2
    exit 1
  fi
  qt_prefix="$BUILD_DIR/qt/qt6-mingw"
  if [ "$(cat "$BUILD_DIR/qt/.unpacked" 2>/dev/null)" != "$sum" ]; then
    rm -rf "$BUILD_DIR/qt"
    mkdir -p "$BUILD_DIR/qt"
    tar -xJf "$qt_archive" -C "$BUILD_DIR/qt"
    echo "$sum" >"$BUILD_DIR/qt/.unpacked"
  fi
fi
gui=ON
if [ -z "$qt_prefix" ]; then
  gui=OFF
  cat >&2 <<EOF
test-windows: no Qt for MinGW-w64 found: looked in KAVELO_QT_WINDOWS (${KAVELO_QT_WINDOWS:-unset}),
  $ROOT/../shared/windows and /work/shared/windows for $QT_ARCHIVE_NAME.
  Make one with packaging/windows/build-qt.sh (about 40 minutes on two cores; see
  packaging/windows/README.md) and point KAVELO_QT_WINDOWS at it.
  SKIPPED: kavelo-dsp.exe, its deployment, installer and their tests. The Qt-free core
  and kavelo-cli.exe are built (and tested by scripts/test.sh --windows) as before.
EOF
fi

# --- the build ---------------------------------------------------------------
step "configure"
toolchain=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake")
if [ "$gui" = ON ]; then
  # Qt's toolchain file first; it chains to the project's.
  toolchain=(-DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake"
             -DQT_CHAINLOAD_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake"
             -DCMAKE_PREFIX_PATH="$qt_prefix"
             -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
fi
# A folder configured for the other kind (with or without Qt) starts afresh:
# CMake keeps the first toolchain it was given.
if [ -f "$BUILD_DIR/CMakeCache.txt" ] &&
   ! grep -q "^KAVELO_GUI:BOOL=$gui\$" "$BUILD_DIR/CMakeCache.txt"; then
  rm -rf "$BUILD_DIR/CMakeCache.txt" "$BUILD_DIR/CMakeFiles"
fi
# Stripped programs: Wine reads the whole file at every start, and the debug
# information makes a test program start take three times as long.
cmake -S . -B "$BUILD_DIR" -G Ninja "${toolchain[@]}" -DKAVELO_GUI="$gui" -DKAVELO_BENCH=OFF \
      -DKAVELO_WINDOWS_DEPS="$BUILD_DIR/deps" -DKAVELO_LINUX_CLI="$ROOT/build/tools/kavelo-cli" \
      -DKAVELO_LINUX_PROBE="$ROOT/build/tests/e2e/kavelo-e2e-probe" \
      -DCMAKE_EXE_LINKER_FLAGS=-s

step "build"
cmake --build "$BUILD_DIR" -j "$JOBS"

mkdir -p "$BUILD_DIR"
echo "$qt_prefix" >"$BUILD_DIR/qt-prefix"
step ""
