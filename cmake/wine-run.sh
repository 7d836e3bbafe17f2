#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, in a Wine prefix of its
# own: WINEPREFIX when set, else wine-prefix/ in the build folder of the
# program (the nearest folder above it with a CMakeCache.txt). The folders the
# build lists in wine-dll-path (Qt's and MinGW's DLLs) are on Wine's search
# path. No display unless KAVELO_WINE_DISPLAY names one (the tests that show
# windows run on a virtual display that scripts/test-windows.sh starts).
# Usage: cmake/wine-run.sh PROGRAM.exe [ARGS...]
set -euo pipefail
program_dir="$(cd "$(dirname "$1")" && pwd)"
dir="$program_dir"
while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir="$(dirname "$dir")"; done
[ "$dir" = / ] && dir="$program_dir"
export WINEPREFIX="${WINEPREFIX:-$dir/wine-prefix}"
if [ -f "$dir/wine-dll-path" ]; then
  path=""
  while IFS= read -r folder; do
    [ -n "$folder" ] && path="${path:+$path;}Z:${folder//\//\\}"
  done <"$dir/wine-dll-path"
  export WINEPATH="${path}${WINEPATH:+;$WINEPATH}"
fi
export WINEDEBUG="${WINEDEBUG:--all}"
# Without a UTF-8 locale Wine cannot create file names outside ASCII.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export DISPLAY="${KAVELO_WINE_DISPLAY:-}" WAYLAND_DISPLAY=
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
