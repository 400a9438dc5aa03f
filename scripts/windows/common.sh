# Shared by the Windows scripts (sourced): the cache of the cross-built Qt and libcurl, the
# package step, the compiler launcher and timed steps.
CACHE=${QUENAR_WINDOWS_CACHE:-$HOME/.cache/quenar-windows}
JOBS=${JOBS:-2}
export JOBS
MINGW=x86_64-w64-mingw32
export DEBIAN_FRONTEND=noninteractive

# Only what is missing: no package index update when everything is there.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

step() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "=== $name: $(((SECONDS - start) / 60)) min $(((SECONDS - start) % 60)) s"
}

# The folders a Windows program of this build takes its DLLs from: Qt, libcurl, the compiler's
# run-time.
dll_folders() {
  echo "$CACHE/qt/bin"
  echo "$CACHE/curl/bin"
  dirname "$($MINGW-g++-posix -print-file-name=libstdc++-6.dll)"
  echo "/usr/$MINGW/lib"
}
