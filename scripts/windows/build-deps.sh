#!/usr/bin/env bash
# Builds Qt (Core, Gui, Widgets, Network, Test, the Windows platform and style plugins) and
# libcurl (Schannel) for 64-bit Windows from Debian's source packages, once, into a cache
# folder outside the clone. Later runs find them there and return at once.
# The cache lives under the user's home: CMake's default search (/opt/<name>*, /usr/local)
# would offer a Windows library to the Linux build.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
CACHE=${QUENAR_WINDOWS_CACHE:-$HOME/.cache/quenar-windows}
JOBS=${JOBS:-$(nproc)}
TOOLCHAIN=$HERE/mingw-toolchain.cmake
mkdir -p "$CACHE/src"
export DEBIAN_FRONTEND=noninteractive

need=(g++-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev cmake ninja-build zip qt6-base-dev qt6-base-dev-tools perl python3)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Source packages: a deb-src twin of the configured Debian entry (same registry, same suites).
fetch_source() {
  local pkg=$1
  if ! compgen -G "$CACHE/src/${pkg}-*/" >/dev/null; then
    local twin=/etc/apt/sources.list.d/quenar-deb-src.sources
    if [ ! -f "$twin" ]; then
      sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$twin"
      apt-get update -qq
    fi
    (cd "$CACHE/src" && apt-get source -qq "$pkg" >/dev/null)
  fi
  compgen -G "$CACHE/src/${pkg}-*/" | head -n 1
}

if [ ! -f "$CACHE/qt/bin/qt-cmake" ]; then
  QTSRC=$(fetch_source qt6-base)
  rm -rf "$CACHE/qt-build"
  mkdir -p "$CACHE/qt-build"
  cd "$CACHE/qt-build"
  "$QTSRC/configure" -prefix "$CACHE/qt" -release -xplatform win32-g++ -qt-host-path /usr \
    -nomake examples -nomake tests -no-opengl -no-icu -no-dbus -no-feature-tabletevent \
    -no-feature-sql -no-feature-concurrent -no-feature-xml \
    -- -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  cmake --build . --parallel "$JOBS"
  cmake --install .
fi

if [ ! -f "$CACHE/curl/lib/libcurl.dll.a" ]; then
  CURLSRC=$(fetch_source curl)
  rm -rf "$CACHE/curl-build"
  cmake -S "$CURLSRC" -B "$CACHE/curl-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$CACHE/curl" -DBUILD_SHARED_LIBS=ON \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF \
    -DCURL_ZLIB=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON >/dev/null
  cmake --build "$CACHE/curl-build" --parallel "$JOBS"
  cmake --install "$CACHE/curl-build" >/dev/null
fi
echo "Windows Qt: $CACHE/qt"
echo "Windows libcurl: $CACHE/curl"
