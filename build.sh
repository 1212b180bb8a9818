#!/usr/bin/env bash
# ./build.sh          builds the product: dist/brantlecove.dll, its zip, and the try tool
# ./build.sh test     builds everything and runs every test (native, then under Wine)
# ./build.sh bench    builds and runs the benchmarks
# ./build.sh fuzz [seconds]   runs the fuzzer
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
jobs=$(nproc 2>/dev/null || echo 2)

# Installs what a command needs when run as root; otherwise names it.
need() {
  local missing=() pkg
  for pkg in "$@"; do
    [[ $(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null) == installed ]] || missing+=("$pkg")
  done
  ((${#missing[@]})) || return 0
  local i386=""
  [[ " ${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386 && i386=yes
  if [[ $(id -u) != 0 ]]; then
    echo "missing packages; as root run:" >&2
    [[ -n $i386 ]] && echo "  dpkg --add-architecture i386" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  [[ -n $i386 ]] && dpkg --add-architecture i386
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

configure() {  # build dir, then cmake options
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}

wine_env() {
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$root/build/wine"
  # Make the prefix once, before tests start in parallel.
  [[ -f $WINEPREFIX/system.reg ]] || { wineboot -i >/dev/null 2>&1 || true; wineserver -w; }
}

base_packages=(cmake make g++ g++-mingw-w64-i686)
cross=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake")

product() {
  need "${base_packages[@]}"
  configure build/native
  cmake --build build/native -j "$jobs" --target brantlecove-try
  configure build/win32-release "${cross[@]}"
  cmake --build build/win32-release -j "$jobs"
  mkdir -p dist
  (cd build/win32-release && cpack -B "$root/dist" >/dev/null)
  rm -rf dist/_CPack_Packages
  cp build/win32-release/bin/brantlecove.dll build/win32-release/bin/brantlecove-try.exe dist/
  echo "built:"
  echo "  dist/brantlecove.dll                    the DLL the host loads"
  echo "  dist/brantlecove-1.0.0-win32.zip        the DLL and its user text"
  echo "  dist/brantlecove-try.exe                the try tool for Windows (runs under Wine)"
  echo "  build/native/brantlecove-try            the try tool on this machine"
}

run_tests() {
  need "${base_packages[@]}" googletest libgtest-dev wine wine32:i386 python3-pefile
  local opts=(-DBRANTLECOVE_TESTS=ON -DBRANTLECOVE_WERROR=ON)
  echo "== native tests (AddressSanitizer, UndefinedBehaviorSanitizer)"
  configure build/test "${opts[@]}" -DBRANTLECOVE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  cmake --build build/test -j "$jobs"
  (cd build/test && ctest --output-on-failure -j "$jobs")

  echo "== fuzzing for a minute (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)"
  need clang-14 libclang-rt-14-dev
  configure_fuzz
  cmake --build build/fuzz -j "$jobs"
  (cd build/fuzz && ctest --output-on-failure)

  echo "== Windows tests under Wine"
  configure build/reference "${opts[@]}"
  cmake --build build/reference -j "$jobs" --target soak brantlecove-try
  configure build/win32 "${cross[@]}" "${opts[@]}" -DBRANTLECOVE_NATIVE_SOAK="$root/build/reference/tests/soak"
  cmake --build build/win32 -j "$jobs"
  wine_env
  (cd build/win32 && ctest --output-on-failure -j "$jobs")
}

configure_fuzz() {
  configure build/fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRANTLECOVE_FUZZ=ON \
    -DBRANTLECOVE_WERROR=ON
}

fuzz() {
  local seconds=${1:-600}
  need cmake make clang-14 libclang-rt-14-dev
  configure_fuzz
  cmake --build build/fuzz -j "$jobs" --target brantlecove_fuzz
  mkdir -p build/fuzz/corpus
  # New inputs go to build/fuzz/corpus; the committed seeds stay as they are.
  build/fuzz/brantlecove_fuzz build/fuzz/corpus fuzz/corpus -max_total_time="$seconds" -timeout=10 \
    -jobs="$jobs" -workers="$jobs" -print_final_stats=1
}

bench() {
  need cmake make g++ libbenchmark-dev gnuplot-nox
  configure build/bench -DBRANTLECOVE_BENCH=ON
  cmake --build build/bench -j "$jobs" --target brantlecove_bench
  build/bench/brantlecove_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_format=json --benchmark_out=build/bench/results.json \
    --benchmark_out_format=json >/dev/null
  mkdir -p bench/results
  /usr/bin/python3 bench/report.py build/bench/results.json bench/results | tee bench/results/report.md
}

case "${1:-}" in
  "") product ;;
  test) run_tests ;;
  bench) bench ;;
  fuzz) fuzz "${2:-600}" ;;
  *) echo "usage: ./build.sh [test | bench | fuzz [seconds]]" >&2; exit 2 ;;
esac
