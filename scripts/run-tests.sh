#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 (as root) and runs every test against the local
# Firebird server, in random order. Pass --no-install to skip the package step.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != "--no-install" ]; then ./scripts/install-deps.sh; fi
./scripts/start-firebird.sh
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$(nproc)"
ctest --preset ci -j2 --schedule-random
