#!/usr/bin/env bash
# ./build.sh          builds the product: dist/brantlecove.dll, its zip, the try tool, SHA256SUMS
# ./build.sh test     builds everything and runs every test (native, then under Wine)
# ./build.sh bench    builds and runs the benchmarks
# ./build.sh fuzz [seconds]   runs the fuzzer
set -eEuo pipefail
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
  wait_for_package_locks
  [[ -n $i386 ]] && dpkg --add-architecture i386
  echo "installing: ${missing[*]}"
  # The timeout covers a package run that starts between the wait and here.
  local apt=(apt-get -o DPkg::Lock::Timeout="$lock_wait")
  "${apt[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq "${missing[@]}" >/dev/null
}

# A new machine often runs its own package update at first boot; wait it
# out, for a bounded time, instead of failing on its lock.
lock_wait=${BRANTLECOVE_LOCK_WAIT:-900}
package_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)

package_lock_held() {
  local lock inode
  for lock in "${package_locks[@]}"; do
    [[ -e $lock ]] || continue
    inode=$(stat -c %i "$lock")
    # /proc/locks names each held lock by device and inode.
    grep -qE ":$inode +[0-9]+ +(EOF|[0-9]+)\$" /proc/locks 2>/dev/null && return 0
  done
  return 1
}

wait_for_package_locks() {
  package_lock_held || return 0
  echo "waiting up to ${lock_wait}s for another package run to release its lock"
  local waited=0
  while package_lock_held; do
    if ((waited >= lock_wait)); then
      echo "build.sh: the package lock was still held after ${lock_wait}s; run again once it is free" >&2
      exit 1
    fi
    sleep 2
    waited=$((waited + 2))
  done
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
  # A server kept between programs starts each in milliseconds, not a
  # second. It and Wine's helper processes start here, away from ctest's
  # pipes, which they would otherwise hold open long after a test ends.
  wineserver -p30 </dev/null >/dev/null 2>&1
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

base_packages=(cmake make g++ g++-mingw-w64-i686 python3)
cross=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake")

# Zip times come from the commit, so a commit always packs the same bytes.
source_date_epoch() {
  git -C "$root" log -1 --format=%ct 2>/dev/null || true
}

# Builds the release files from the sources at $1 in the build folder $2.
build_release() {
  local src=$1 dir=$2
  cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release "${cross[@]}" >/dev/null
  SOURCE_DATE_EPOCH=$(source_date_epoch) cmake --build "$dir" -j "$jobs" --target release
}

product() {
  need "${base_packages[@]}"
  configure build/native
  cmake --build build/native -j "$jobs" --target brantlecove-try
  build_release "$root" build/win32-release
  rm -rf dist
  cp -r build/win32-release/dist dist
  echo "built:"
  echo "  dist/brantlecove.dll                    the DLL the host loads"
  echo "  dist/brantlecove-1.0.0-win32.zip        the DLL, README.txt and LICENSE.txt"
  echo "  dist/brantlecove-try.exe                the try tool for Windows (runs under Wine)"
  echo "  dist/SHA256SUMS                         their checksums (sha256sum -c SHA256SUMS)"
  echo "  build/native/brantlecove-try            the try tool on this machine"
  echo "dist/SHA256SUMS:"
  sed 's/^/  /' dist/SHA256SUMS
}

# Builds the release a second time from a copy of the sources, at another
# absolute path and a later time, and compares every file byte for byte.
reproducibility_test() {
  local other
  other=$root/build/repro/elsewhere-$(date +%s)
  rm -rf "$root/build/repro"
  mkdir -p "$other/src"
  (cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$other/src")
  build_release "$other/src" "$other/build" >/dev/null
  /usr/bin/python3 tests/release_test.py dist "$other/build/dist"
}

# Runs ctest in a build folder, showing its output; the number of tests
# passed goes to the named variable.
run_ctest() {
  local dir=$1 var=$2 log
  log=$dir/ctest.log
  shift 2
  (cd "$dir" && ctest --output-on-failure "$@") | tee "$log"
  printf -v "$var" %s "$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\)/\1/p' "$log")"
}

run_tests() {
  need "${base_packages[@]}" googletest libgtest-dev wine wine32:i386 python3-pefile
  local opts=(-DBRANTLECOVE_TESTS=ON -DBRANTLECOVE_WERROR=ON)
  local stage native_count wine_count fuzz_runs release_line
  trap 'echo "test: FAILED in stage: $stage"' ERR
  stage="release"
  echo "== the release, built twice and compared"
  product >/dev/null
  reproducibility_test | tee build/release-test.log
  release_line=$(tail -1 build/release-test.log)

  stage="native tests"
  echo "== native tests (AddressSanitizer, UndefinedBehaviorSanitizer)"
  configure build/test "${opts[@]}" -DBRANTLECOVE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  cmake --build build/test -j "$jobs"
  run_ctest build/test native_count -j "$jobs"

  stage="fuzzing"
  echo "== fuzzing for a minute (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)"
  need clang-14 libclang-rt-14-dev
  configure_fuzz
  cmake --build build/fuzz -j "$jobs"
  # The fuzzer's progress stays in the log; a failure shows its tail.
  (cd build/fuzz && ctest --output-on-failure -V >ctest.log 2>&1) || { tail -60 build/fuzz/ctest.log; false; }
  fuzz_runs=$(sed -n 's/.*stat::number_of_executed_units: *\([0-9]*\).*/\1/p' build/fuzz/ctest.log | tail -1)
  echo "fuzzing: ${fuzz_runs:-?} executions, no crashes (log in build/fuzz/ctest.log)"

  stage="Windows tests under Wine"
  echo "== Windows tests under Wine"
  configure build/reference "${opts[@]}"
  cmake --build build/reference -j "$jobs" --target soak brantlecove-try
  configure build/win32 "${cross[@]}" "${opts[@]}" -DBRANTLECOVE_NATIVE_SOAK="$root/build/reference/tests/soak"
  cmake --build build/win32 -j "$jobs"
  wine_env
  run_ctest build/win32 wine_count -j "$jobs"
  trap - ERR
  echo "test: all passed: release ${release_line#release: }; $native_count native tests;" \
    "fuzzing ${fuzz_runs:-?} executions, no crashes; $wine_count Windows tests under Wine"
}

configure_fuzz() {
  configure build/fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRANTLECOVE_FUZZ=ON \
    -DBRANTLECOVE_WERROR=ON
}

fuzz() {
  local seconds=$1
  need cmake make clang-14 libclang-rt-14-dev
  configure_fuzz
  cmake --build build/fuzz -j "$jobs" --target brantlecove_fuzz
  # New inputs go to build/fuzz/corpus, the committed seeds stay as they
  # are, and job logs and crash inputs stay under build/fuzz/run.
  local run=$root/build/fuzz/run
  rm -rf "$run"
  mkdir -p "$run/artifacts" build/fuzz/corpus
  echo "fuzzing for ${seconds}s with $jobs jobs; logs in build/fuzz/run"
  (cd "$run" && "$root/build/fuzz/brantlecove_fuzz" "$root/build/fuzz/corpus" "$root/fuzz/corpus" \
    -max_total_time="$seconds" -timeout=10 -jobs="$jobs" -workers="$jobs" -print_final_stats=1 \
    -artifact_prefix="$run/artifacts/" >"$run/fuzz.log" 2>&1) || true
  local runs crashes
  runs=$(cat "$run"/fuzz-*.log 2>/dev/null | awk '/stat::number_of_executed_units/ {n += $2} END {print n + 0}')
  crashes=$(find "$run/artifacts" -type f | wc -l)
  if ((crashes == 0)); then
    echo "fuzz: $jobs jobs, $runs executions, no crashes"
  else
    echo "fuzz: $jobs jobs, $runs executions, $crashes crashing inputs in build/fuzz/run/artifacts"
    exit 1
  fi
}

bench() {
  need "${base_packages[@]}" libbenchmark-dev libhyperscan-dev pkg-config gnuplot-nox wine wine32:i386
  echo "== building the benchmarks, natively and as the DLL is built for Wine"
  configure build/bench -DBRANTLECOVE_BENCH=ON
  cmake --build build/bench -j "$jobs" --target search_table brantlecove_bench >/dev/null
  configure build/win32-bench "${cross[@]}" -DBRANTLECOVE_BENCH=ON
  cmake --build build/win32-bench -j "$jobs" --target search_table wine_calls brantlecove >/dev/null
  wine_env
  local out=bench/results
  mkdir -p "$out"
  echo "== the search under Wine, the i686 build (a few minutes)"
  (cd build/win32-bench/bin && wine ./search_table.exe) >"$out/search-wine.md"
  echo "== whole calls through the DLL under Wine"
  (cd build/win32-bench/bin && wine ./wine_calls.exe) >"$out/calls-wine.md"
  echo "== the search, native x86-64 (a few minutes)"
  build/bench/search_table >"$out/search-native.md"
  echo "== whole calls and scaling, native (Google Benchmark)"
  build/bench/brantlecove_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out=build/bench/results.json --benchmark_out_format=json >&2
  /usr/bin/python3 bench/report.py build/bench/results.json "$out" >"$out/report.md"
  echo "== summary"
  for table in search-wine search-native; do
    echo "$table:"
    grep '^- at most' "$out/$table.md" | sed 's/^/  /'
  done
  echo "rewrote $out/: search-wine.md, calls-wine.md, search-native.md, report.md, scaling.csv, scaling.png"
}

usage() {
  echo "usage: ./build.sh [test | bench | fuzz [seconds]]" >&2
  exit 2
}

case "${1:-}" in
  "") (($# <= 1)) || usage; product ;;
  test) (($# == 1)) || usage; run_tests ;;
  bench) (($# == 1)) || usage; bench ;;
  fuzz)
    (($# <= 2)) || usage
    [[ ${2:-600} =~ ^[1-9][0-9]{0,6}$ ]] || usage
    fuzz "${2:-600}"
    ;;
  *) usage ;;
esac
