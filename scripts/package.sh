#!/usr/bin/env bash
# Builds the Debian package: build/kavelo-dsp_<version>_<arch>.deb.
# Usage: scripts/package.sh   (then: sudo apt install ./build/kavelo-dsp_*.deb)
#        scripts/package.sh --windows   the Windows installer and portable .zip:
#          build-windows/kavelo-dsp-<version>-setup.exe and
#          build-windows/kavelo-dsp-<version>-windows-x64.zip
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

if [ "${1:-}" = "--windows" ]; then
  bash scripts/windows-build.sh "$ROOT/build-windows"
  qt="$(cat "$ROOT/build-windows/qt-prefix")"
  if [ -z "$qt" ]; then
    echo "package: no Qt for MinGW-w64, so no kavelo-dsp.exe to package (see above)" >&2
    exit 1
  fi
  exec bash packaging/windows/package.sh "$ROOT/build-windows" "$qt"
fi

bash scripts/setup-deps.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target kavelo-dsp kavelo-cli
(cd build && cpack -G DEB)
ls build/kavelo-dsp_*.deb
