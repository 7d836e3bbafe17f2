#!/usr/bin/env bash
# Puts the Windows programs and everything they load into one folder, the
# folder the installer and the portable .zip carry:
#   kavelo-dsp.exe, kavelo-cli.exe, Qt's DLLs and plugins, MinGW's runtime
#   DLLs, Qt's own translations of the application's languages, qt.conf.
# Usage: packaging/windows/deploy.sh BUILD_DIR QT_PREFIX OUT_DIR
#   BUILD_DIR  the Windows build (build-windows/)
#   QT_PREFIX  the Qt for MinGW it was built with (the folder holding bin/ and plugins/)
#   OUT_DIR    made afresh
#
# The list is explicit (windeployqt does not run here): a DLL the programs
# import that is neither in the folder nor part of Windows fails this script,
# and the test that starts the folder in a fresh Wine prefix fails on anything
# loaded later (plugins).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
if [ $# -ne 3 ]; then
  echo "usage: packaging/windows/deploy.sh BUILD_DIR QT_PREFIX OUT_DIR" >&2
  exit 2
fi
BUILD_DIR="$(realpath "$1")"
QT="$(realpath "$2")"
OUT="$(realpath -m "$3")"
MINGW=x86_64-w64-mingw32
CXX="$MINGW-g++-posix"
QT_TRANSLATIONS="${KAVELO_QT_TRANSLATIONS:-/usr/share/qt6/translations}"

PROGRAMS=("$BUILD_DIR/kavelo-dsp.exe" "$BUILD_DIR/tools/kavelo-cli.exe")
QT_DLLS=(Qt6Core Qt6Gui Qt6Widgets Qt6UiTools Qt6Svg)
# Loaded by Qt when the application starts: the platform, the native style,
# the skin's .svg images and the window icon.
QT_PLUGINS=(platforms/qwindows styles/qwindowsvistastyle imageformats/qsvg imageformats/qico
            iconengines/qsvgicon)
RUNTIME_DLLS=(libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
# File dialogs and text fields in the languages of the application (the
# translation files are the same on every platform).
QT_QM=(qtbase_ru.qm qtbase_zh_CN.qm)
# What Windows itself provides (and the API sets, api-ms-win-*): a program may
# import these and nothing else from outside the folder.
SYSTEM_DLLS=" advapi32.dll comdlg32.dll d3d9.dll dwmapi.dll dwrite.dll gdi32.dll imm32.dll
kernel32.dll msvcrt.dll netapi32.dll ole32.dll oleaut32.dll setupapi.dll shell32.dll shlwapi.dll
user32.dll userenv.dll uxtheme.dll version.dll winmm.dll ws2_32.dll wtsapi32.dll mpr.dll
authz.dll dxgi.dll d3d11.dll cfgmgr32.dll hid.dll rpcrt4.dll bcrypt.dll secur32.dll crypt32.dll
shcore.dll "

rm -rf "$OUT"
mkdir -p "$OUT"
copy() {  # copy FILE DEST_DIR
  if [ ! -f "$1" ]; then
    echo "deploy: $1 is missing" >&2
    exit 1
  fi
  mkdir -p "$2"
  cp "$1" "$2/"
}
for p in "${PROGRAMS[@]}"; do copy "$p" "$OUT"; done
for d in "${QT_DLLS[@]}"; do copy "$QT/bin/$d.dll" "$OUT"; done
for p in "${QT_PLUGINS[@]}"; do copy "$QT/plugins/$p.dll" "$OUT/$(dirname "$p")"; done
for d in "${RUNTIME_DLLS[@]}"; do copy "$("$CXX" -print-file-name="$d")" "$OUT"; done
for q in "${QT_QM[@]}"; do copy "$QT_TRANSLATIONS/$q" "$OUT/translations"; done
# Plugins and translations beside the program, not in a Qt installation.
printf '[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n' >"$OUT/qt.conf"
if [ -f "$ROOT/docs/windows.md" ]; then cp "$ROOT/docs/windows.md" "$OUT/README.md"; fi

# Smaller files load faster (Wine reads each one whole at start).
find "$OUT" -name '*.dll' -exec "$MINGW-strip" --strip-unneeded {} +
find "$OUT" -name '*.exe' -exec "$MINGW-strip" --strip-all {} +

# Every DLL a file imports is in the folder or part of Windows.
# shellcheck disable=SC2086 # the list, one name per word
system_dlls=" $(echo $SYSTEM_DLLS) "
missing=0
while IFS= read -r -d '' f; do
  while read -r dll; do
    lower="$(echo "$dll" | tr 'A-Z' 'a-z')"
    case "$system_dlls" in *" $lower "*) continue ;; esac
    # API sets: names of parts of Windows, resolved by the loader.
    case "$lower" in api-ms-win-*) continue ;; esac
    if [ -z "$(find "$OUT" -maxdepth 1 -iname "$dll" -print -quit)" ]; then
      echo "deploy: ${f#"$OUT"/} imports $dll, which is not in the folder" >&2
      missing=1
    fi
  done < <("$MINGW-objdump" -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p')
done < <(find "$OUT" \( -name '*.exe' -o -name '*.dll' \) -print0)
[ "$missing" = 0 ] || exit 1
echo "deploy: $(find "$OUT" -type f | wc -l) files, $(du -sh "$OUT" | cut -f1) in $OUT"
