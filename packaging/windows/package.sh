#!/usr/bin/env bash
# The Windows packages from a Windows build: the deployed folder
# (deploy.sh), kavelo-dsp-<version>-setup.exe (NSIS) and
# kavelo-dsp-<version>-windows-x64.zip, the same folder to unpack and run.
# Usage: packaging/windows/package.sh BUILD_DIR QT_PREFIX
#   (scripts/package.sh --windows builds first and calls this)
# Writes BUILD_DIR/deploy/kavelo-dsp/ and the two packages into BUILD_DIR.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
BUILD_DIR="$(realpath "$1")"
QT="$(realpath "$2")"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")"
if [ -z "$version" ]; then
  echo "package: no project version in $BUILD_DIR/CMakeCache.txt" >&2
  exit 1
fi
folder="$BUILD_DIR/deploy/kavelo-dsp"
bash "$HERE/deploy.sh" "$BUILD_DIR" "$QT" "$folder"

# The file lists: installed one by one and removed one by one, so that an
# uninstall never removes what it did not put there.
work="$BUILD_DIR/deploy/nsis"
rm -rf "$work"
mkdir -p "$work"
to_windows() { echo "${1//\//\\}"; }
{
  (cd "$folder" && find . -type d ! -name . | sort) | while read -r d; do
    d="${d#./}"
    echo "SetOutPath \"\$INSTDIR\\$(to_windows "$d")\""
    (cd "$folder" && find "$d" -maxdepth 1 -type f | sort) | while read -r f; do
      echo "File \"$folder/$f\""
    done
  done
  echo 'SetOutPath "$INSTDIR"'
  (cd "$folder" && find . -maxdepth 1 -type f | sort) | while read -r f; do
    echo "File \"$folder/${f#./}\""
  done
} >"$work/files.nsh"
{
  (cd "$folder" && find . -type f | sort) | while read -r f; do
    echo "Delete \"\$INSTDIR\\$(to_windows "${f#./}")\""
  done
  (cd "$folder" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
    echo "RMDir \"\$INSTDIR\\$(to_windows "${d#./}")\""
  done
} >"$work/unfiles.nsh"

setup="$BUILD_DIR/kavelo-dsp-$version-setup.exe"
makensis -V2 -NOCD \
  -DVERSION="$version" -DSOURCE_DIR="$folder" -DFILES_NSH="$work/files.nsh" \
  -DUNFILES_NSH="$work/unfiles.nsh" -DOUTFILE="$setup" -DICON="$HERE/kavelo-dsp.ico" \
  -DSIZE_KB="$(du -sk "$folder" | cut -f1)" "$HERE/kavelo-dsp.nsi"

zip="$BUILD_DIR/kavelo-dsp-$version-windows-x64.zip"
rm -f "$zip"
portable="kavelo-dsp-$version"
rm -rf "${BUILD_DIR:?}/deploy/$portable"
cp -r "$folder" "$BUILD_DIR/deploy/$portable"
(cd "$BUILD_DIR/deploy" && cmake -E tar cf "$zip" --format=zip "$portable")
rm -rf "${BUILD_DIR:?}/deploy/$portable"
ls -l "$setup" "$zip"
