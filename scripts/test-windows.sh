#!/usr/bin/env bash
# Tries the Windows build here, under Wine (wine64): builds the Windows program
# (scripts/build-windows.sh) and the test executables that need neither a database nor a
# display, runs those on Qt's offscreen platform, then the program itself: its usage, the
# unattended runs and the window without a Firebird client (the window under Xvfb, with a
# screenshot of its message in dist/; the README shows one in docs/). Ends with one line:
# "N passed, M failed".
# Database tests stay on Linux: no Windows Firebird client is in reach here.
# Pass --no-install to skip the package step.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
. scripts/windows/common.sh

if [ "${1:-}" != "--no-install" ]; then
  step "packages (only what is missing)" install_missing wine64 xvfb xauth xdotool imagemagick \
    x11-utils python3 python3-aiosmtpd openssl locales
fi
step "Windows program (scripts/build-windows.sh)" scripts/build-windows.sh "$@"

# Executables and how each starts: "gui" ones take Qt's platform on the command line, because
# Wine does not pass QT_* variables on to Windows programs.
TESTS=(
  platform/tst_process:core
  platform/tst_peversion:core
  platform/tst_formatsettings:gui
  platform/tst_datasettablemodel:gui
  platform/dataset/tst_clientdataset:core
  platform/dataset/tst_fieldvalues:core
  platform/firebird/tst_fbclient:core
  platform/firebird/tst_fbconvert:core
  platform/firebird/tst_fbsqlscanner:core
  config/tst_inifile:core
  config/tst_quenarini:gui
  util/tst_uge_sistema:gui
  util/tst_util_dialogos:gui
  util/tst_util_exportacao:gui
  util/tst_util_programas:core
  util/tst_util_windows:core
  assistant/tst_popup:gui
  assistant/tst_logerro:gui
  assistant/tst_traducao:gui
  assistant/tst_agenteerro:gui
  mail/tst_confirmacao:gui
  mail/tst_email:gui
  db/tst_servidor_rede:core
  cfop/tst_cfop_tabela:core
)
TARGETS=()
for t in "${TESTS[@]}"; do
  n=${t%%:*}
  TARGETS+=("${n##*/}")
done
TARGETS+=(quenar_eco_args quenar_email_externo)
step "configure (windows-tests preset)" "$CACHE/qt/bin/qt-cmake" --preset windows-tests --no-warn-unused-cli \
  -DCURL_DIR="$CACHE/curl/lib/cmake/CURL" "${LAUNCHER[@]}" >/dev/null
step "build the test executables" cmake --build --preset windows-tests -j"$JOBS" \
  --target "${TARGETS[@]}"

WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX=$CACHE/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Qt, libcurl and the compiler's run-time for the test executables; the program takes its
# own from dist/windows alone.
TEST_WINEPATH=$(dll_folders | sed 's|^|Z:|; s|/|\\|g' | paste -sd';')
# Brazilian settings, as on the suite's workstations (Windows-1252 is the ANSI code page).
export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$WINE" wineboot -i >/dev/null 2>&1 || true
fi
# The window run gets a virtual desktop: Wine draws the window frames itself, as Windows does.
"$WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Quenar /f >/dev/null 2>&1
"$WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Quenar /d 720x360 /f >/dev/null 2>&1

LOGS=$ROOT/build/windows-tests/wine-logs
rm -rf "$LOGS"
mkdir -p "$LOGS"
PASSED=0
FAILED=0
SKIPPED=0
run_tests() {
  local t n kind exe log args totals p f s rc
  for t in "${TESTS[@]}"; do
    n=${t%%:*}
    kind=${t##*:}
    exe=build/windows-tests/tests/$n.exe
    log=$LOGS/${n##*/}.txt
    args=()
    [ "$kind" = gui ] && args=(-platform offscreen)
    [ "${n##*/}" = tst_popup ] && args=(-platform "offscreen:configfile=$ROOT/tests/assistant/tela_1024x768.json")
    rc=0
    # The results go to a file: Qt Test's own output does not reach a redirected stdout here.
    (cd "$(dirname "$exe")" &&
      WINEPATH=$TEST_WINEPATH QUENAR_PE_ARQUIVOS="$ROOT/dist/windows/QUENAR_CFOP_AJUSTE_ANEXOII.exe" \
        timeout 600 "$WINE" "./$(basename "$exe")" "${args[@]}" -o "$log,txt") \
      >"${log%.txt}.out" 2>&1 || rc=$?
    totals=$(grep -a '^Totals:' "$log" | tail -n 1 || true)
    if [ -z "$totals" ]; then
      echo "${n##*/}: no result (exit status $rc), see $log"
      FAILED=$((FAILED + 1))
      continue
    fi
    p=$(sed -E 's/^Totals: ([0-9]+) passed.*/\1/' <<<"$totals")
    f=$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$totals")
    s=$(sed -E 's/.* ([0-9]+) skipped.*/\1/' <<<"$totals")
    PASSED=$((PASSED + p))
    FAILED=$((FAILED + f))
    SKIPPED=$((SKIPPED + s))
    echo "${n##*/}: $p passed, $f failed, $s skipped"
    grep -a -E '^(FAIL!|SKIP)' "$log" | sed 's/^/    /' || true
    if [ "$f" = 0 ] && [ "$rc" != 0 ]; then
      echo "    exit status $rc"
      FAILED=$((FAILED + 1))
    fi
  done
}
step "test executables under Wine" run_tests

# ---- the program itself
DIST=$ROOT/dist/windows
PROG=$DIST/QUENAR_CFOP_AJUSTE_ANEXOII.exe
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
printf '[CONFIGURACOES]\r\nCaminho do Banco de Dados=servidor:QUENAR\r\n' >"$WORK/QUENAR.INI"
printf 'journal\r\n' >"$WORK/CFOP_20220901_100000_QUENAR.csv"

check() {
  local name=$1
  shift
  if "$@"; then
    echo "ok: $name"
    PASSED=$((PASSED + 1))
  else
    echo "FAILED: $name"
    FAILED=$((FAILED + 1))
  fi
}
# Runs the program with stdout and stderr in files (UTF-8 from the ANSI code page); $RC.
run_prog() {
  RC=0
  (cd "$WORK" && timeout 120 "$WINE" "$PROG" "$@") >"$WORK/out.raw" 2>"$WORK/err.raw" || RC=$?
  iconv -f CP1252 -t UTF-8 "$WORK/out.raw" >"$WORK/out"
  iconv -f CP1252 -t UTF-8 "$WORK/err.raw" >"$WORK/err"
}
usage() {
  run_prog --help
  [ "$RC" = 0 ] && grep -q '^Uso: QUENAR_CFOP_AJUSTE_ANEXOII' "$WORK/out" && [ ! -s "$WORK/err" ]
}
bad_option() {
  run_prog --nada
  [ "$RC" = 64 ] && grep -q 'Opção desconhecida: --nada' "$WORK/err" && grep -q '^Uso:' "$WORK/err"
}
without_client() {
  run_prog "$@"
  local native
  native=$(sed 's|^|Z:|; s|/|\\|g' <<<"$DIST/fbclient.dll")
  [ "$RC" = 2 ] && [ ! -s "$WORK/out" ] &&
    grep -qF 'O cliente do Firebird (fbclient.dll) não foi encontrado' "$WORK/err" &&
    grep -qiF -- "- ao lado do programa: $native (não existe)" "$WORK/err" &&
    grep -qF -- '- pasta da instância padrão do Firebird (registro do Windows): nenhuma instância registrada' "$WORK/err" &&
    grep -qF -- '- caminho de busca do sistema: não encontrado' "$WORK/err" &&
    grep -qF 'Instale o cliente do Firebird' "$WORK/err" ||
    { cat "$WORK/err"; false; }
}
# From a console (cmd on a terminal): the text reaches it whole, accents included.
console() {
  local out
  out=$(cd "$DIST" && timeout 120 script -qec \
    "'$WINE' cmd /c QUENAR_CFOP_AJUSTE_ANEXOII.exe --ini NAO_EXISTE.INI" /dev/null 2>&1 |
    tr -d '\r' | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g') || true
  grep -q 'Arquivo de configuração não encontrado: ' <<<"$out" || { echo "$out"; false; }
}
# The window: the message box under Xvfb, captured, then closed with Enter.
window() {
  local display=:$((90 + RANDOM % 100)) xvfb pid rc=0 win=
  Xvfb "$display" -screen 0 720x360x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  # Earlier runs had no display: their Wine session must be over, or the window would open
  # on its desktop, not on this one.
  "$WINESERVER" -w
  for _ in $(seq 50); do DISPLAY=$display xwininfo -root >/dev/null 2>&1 && break; sleep 0.2; done
  (cd "$WORK" && DISPLAY=$display exec "$WINE" "$PROG") >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 120); do
    win=$(DISPLAY=$display xdotool search --name '^QUENAR_CFOP_AJUSTE_ANEXOII$' 2>/dev/null | head -n 1) || true
    [ -n "$win" ] && break
    sleep 0.5
  done
  if [ -n "$win" ]; then
    sleep 2  # the box's first paint
    mkdir -p dist
    DISPLAY=$display import -window root -define png:exclude-chunks=date,time \
      dist/cliente-firebird-ausente.png
    DISPLAY=$display xdotool key Return
  fi
  for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.5; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" || rc=$?
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  [ -n "$win" ] && [ "$rc" = 2 ]
}
program_checks() {
  check "--help: usage on stdout, status 0" usage
  check "unknown option: usage on stderr, status 64" bad_option
  check "--aplicar without fbclient.dll: the places looked at, status 2" \
    without_client --aplicar --ini QUENAR.INI
  check "--simular without fbclient.dll: status 2" without_client --simular --ini QUENAR.INI
  check "--desfazer without fbclient.dll: status 2" \
    without_client --desfazer CFOP_20220901_100000_QUENAR.csv --ini QUENAR.INI
  check "from a console: accents intact" console
  check "window without fbclient.dll: the box (dist/cliente-firebird-ausente.png), status 2" window
}
step "the program under Wine" program_checks

echo "skipped: $SKIPPED (each named above with its reason)"
echo "$PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
