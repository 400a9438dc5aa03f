#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 (as root) and runs every test against the local
# Firebird server, in random order. Pass --no-install to skip the package step.
set -euo pipefail
cd "$(dirname "$0")/.."
LAUNCHER=()
step() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "=== $name: $(((SECONDS - start) / 60)) min $(((SECONDS - start) % 60)) s"
}
if [ "${1:-}" != "--no-install" ]; then step "packages (only what is missing)" ./scripts/install-deps.sh; fi
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
step "firebird server" ./scripts/start-firebird.sh
step "build (ci preset)" bash -c "cmake --preset ci ${LAUNCHER[*]} >/dev/null && cmake --build --preset ci -j$(nproc)"
step "tests, random order" ctest --preset ci -j2 --schedule-random
