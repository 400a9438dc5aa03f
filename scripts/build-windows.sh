#!/usr/bin/env bash
# Builds the Windows program by cross-compiling with mingw-w64 and lays out dist/windows/:
# the program, the Qt and libcurl DLLs, Qt's plugins and Portuguese translation, the
# compiler's run-time; and its zip, dist/QUENAR_CFOP_AJUSTE_ANEXOII-windows.zip. The Firebird
# client (fbclient.dll) is never part of it: the workstation has the suite's.
# The first run builds Qt and libcurl for Windows into a cache outside the clone (about 40 to
# 60 minutes on two cores); later runs reuse it. Pass --no-install to skip the package step.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/windows/common.sh

if [ "${1:-}" != "--no-install" ]; then
  step "packages (only what is missing)" install_missing g++-mingw-w64-x86-64-posix \
    mingw-w64-tools binutils-mingw-w64-x86-64 dpkg-dev cmake ninja-build zip perl python3 \
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n firebird-dev
fi
step "Qt and libcurl for Windows (cached)" scripts/windows/build-deps.sh
step "configure (windows preset)" "$CACHE/qt/bin/qt-cmake" --preset windows --no-warn-unused-cli \
  -DCURL_DIR="$CACHE/curl/lib/cmake/CURL" "${LAUNCHER[@]}" >/dev/null
step "build" cmake --build --preset windows -j"$JOBS"

EXE=QUENAR_CFOP_AJUSTE_ANEXOII.exe
DIST=dist/windows
ZIP=dist/QUENAR_CFOP_AJUSTE_ANEXOII-windows.zip

# Copies what a PE file imports from our folders, and so on for what those import; anything
# else it imports is Windows' own.
copy_imports() {
  local pe=$1 dll found dir
  for dll in $($MINGW-objdump -p "$pe" | sed -n 's/^\s*DLL Name: //p'); do
    [ -e "$DIST/$dll" ] && continue
    found=
    for dir in $(dll_folders); do
      if [ -f "$dir/$dll" ]; then found=$dir/$dll; break; fi
    done
    [ -n "$found" ] || continue
    cp "$found" "$DIST/$dll"
    copy_imports "$DIST/$dll"
  done
}

lay_out() {
  rm -rf "$DIST" "$ZIP"
  mkdir -p "$DIST/platforms" "$DIST/styles" "$DIST/translations"
  cp "build/windows/src/app/$EXE" "$DIST/"
  # qoffscreen: the unattended runs need no display.
  cp "$CACHE"/qt/plugins/platforms/{qwindows,qoffscreen}.dll "$DIST/platforms/"
  cp "$CACHE"/qt/plugins/styles/*.dll "$DIST/styles/"
  # Qt looks for qt_<language>.qm in "translations" beside the program.
  cp /usr/share/qt6/translations/qtbase_pt_BR.qm "$DIST/translations/qt_pt_BR.qm"
  local pe
  for pe in "$DIST/$EXE" "$DIST"/platforms/*.dll "$DIST"/styles/*.dll; do copy_imports "$pe"; done
  # The compiler's run-time and Qt come with their symbol tables; a workstation needs none.
  find "$DIST" -name '*.dll' -exec $MINGW-strip --strip-unneeded {} +
  if compgen -G "$DIST/[fF][bB][cC][lL][iI][eE][nN][tT]*" >/dev/null; then
    echo "fbclient must not be shipped" >&2
    exit 1
  fi
  (cd "$DIST" && zip -qr -X "../$(basename "$ZIP")" .)
  echo "$DIST: $(du -sh "$DIST" | cut -f1), $(find "$DIST" -type f | wc -l) files"
  echo "$ZIP: $(du -h "$ZIP" | cut -f1)"
}
step "dist/windows and its zip" lay_out
