#!/bin/sh
# Fuzzes one reader for a bounded time (default 60 s). Not part of CI.
# Usage: scripts/fuzz.sh ini|pe [seconds]
#   ini: the configuration file reader; pe: the version reader of Windows executables.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-}
seconds=${2:-60}
case "$target" in
  ini|pe) ;;
  *) echo "usage: scripts/fuzz.sh ini|pe [seconds]" >&2; exit 64 ;;
esac
build="$root/build-fuzz"
corpus="$build/corpus-$target"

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
cmake --build "$build" --target "fuzz_$target"

mkdir -p "$corpus"
if [ "$target" = ini ]; then
  # A few seeds in the shapes a real file takes.
  printf '[CONFIGURACOES]\r\nCaminho do Banco de Dados=c:\\zent\\quenar\\bd\\quenar.fdb\r\nAtiva Log de Erros=n\r\n' \
    >"$corpus/seed-basic"
  printf '[FATURAMENTO]\nBalan\347a - Baud rate=9600\nNota Promissoria -  Tipo de Formulario="C96"\n[ULTIMO ACESSO]\nData=01/02/2023\n' \
    >"$corpus/seed-1252"
  printf '\377\376[\000S\000]\000\n\000K\000=\000v\000' >"$corpus/seed-utf16"
else
  # The target writes its own seeds: small executables with and without a version.
  export QUENAR_FUZZ_SEEDS="$corpus"
fi

cd "$build"
"./fuzz_$target" -max_total_time="$seconds" -max_len=8192 -timeout=5 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus"
