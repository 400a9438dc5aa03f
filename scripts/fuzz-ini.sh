#!/bin/sh
# Fuzzes the INI reader for a bounded time (default 60 s). Not part of CI.
# Usage: scripts/fuzz-ini.sh [seconds]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz"
corpus="$build/corpus-ini"

# clang with its libFuzzer runtime, and the project's own packages (Qt, Ninja).
if [ "$(id -u)" = 0 ]; then
  "$root/scripts/install-deps.sh"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    clang-14 libclang-rt-14-dev >/dev/null
fi
if ! command -v clang++-14 >/dev/null 2>&1 || ! ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  echo "clang-14 with libFuzzer is missing: apt-get install clang-14 libclang-rt-14-dev" >&2
  exit 1
fi

cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" --target fuzz_ini

mkdir -p "$corpus"
# A few seeds in the shapes a real file takes.
printf '[CONFIGURACOES]\r\nCaminho do Banco de Dados=c:\\zent\\quenar\\bd\\quenar.fdb\r\nAtiva Log de Erros=n\r\n' \
  >"$corpus/seed-basic"
printf '[FATURAMENTO]\nBalan\347a - Baud rate=9600\nNota Promissoria -  Tipo de Formulario="C96"\n[ULTIMO ACESSO]\nData=01/02/2023\n' \
  >"$corpus/seed-1252"
printf '\377\376[\000S\000]\000\n\000K\000=\000v\000' >"$corpus/seed-utf16"

cd "$build"
./fuzz_ini -max_total_time="$seconds" -max_len=8192 -timeout=5 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus"
