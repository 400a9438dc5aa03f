#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 (as root), creates a demo database in the state
# before the CFOP update, writes QUENAR.INI beside the program and opens the update window.
# Without a display it runs the dry run and then the update unattended, and prints both.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != "--no-install" ]; then ./scripts/install-deps.sh; fi
./scripts/start-firebird.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target QUENAR_CFOP_AJUSTE_ANEXOII quenar_make_demo_db

# Firebird on Linux matches aliases and file names case-sensitively and the program upper-cases
# the configured path, so the demo database is reached through an upper-case alias.
DATA=/var/lib/firebird/3.0/data
CONF=/etc/firebird/3.0/databases.conf
grep -q '^QUENAR_DEMO ' "$CONF" || echo "QUENAR_DEMO = $DATA/QUENAR_DEMO.FDB" >> "$CONF"
rm -f "$DATA/QUENAR_DEMO.FDB"
./build/release/tests/fixtures/quenar_make_demo_db localhost:QUENAR_DEMO

BIN=build/release/src/app
# Brazilian settings when the workstation has them: codes as 1.101, Qt's buttons as "Sim"/"Não".
if grep -qiE '^pt_BR\.utf-?8$' <<<"$(locale -a)"; then
  export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8
  unset LANGUAGE
fi
printf '[CONFIGURACOES]\r\nCaminho do Banco de Dados=localhost:QUENAR_DEMO\r\n' > "$BIN/QUENAR.INI"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$BIN/QUENAR_CFOP_AJUSTE_ANEXOII"
fi
echo "No display: dry run, then the update, without a window."
echo "== --simular"
"$BIN/QUENAR_CFOP_AJUSTE_ANEXOII" --simular
echo "== --aplicar"
"$BIN/QUENAR_CFOP_AJUSTE_ANEXOII" --aplicar
