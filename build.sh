#!/usr/bin/env bash
# ./build.sh          builds the product: dist/brantlecove.dll, its zip, the try tool, SHA256SUMS
# ./build.sh test     builds everything and runs every test (native, then under Wine)
# ./build.sh bench    builds and runs the benchmarks
# ./build.sh fuzz [seconds]   runs the fuzzer
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
jobs=$(nproc 2>/dev/null || echo 2)

# Installs what a command needs when run as root; otherwise names it.
need() { "$root/cmake/need_packages.sh" "$@"; }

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

# The zip's time: SOURCE_DATE_EPOCH when set; else the commit's, which
# git archive writes into cmake/source-date and a clone asks git for; else
# release.py's fixed fallback. The same sources always pack the same bytes.
source_date_epoch() {  # source folder
  local stamp
  if [[ -n ${SOURCE_DATE_EPOCH:-} ]]; then
    echo "$SOURCE_DATE_EPOCH"
    return
  fi
  stamp=$(cat "$1/cmake/source-date" 2>/dev/null || true)
  if [[ $stamp =~ ^[0-9]+$ ]]; then
    echo "$stamp"
    return
  fi
  in_work_tree "$1" && git -C "$1" log -1 --format=%ct 2>/dev/null || true
}

in_work_tree() {
  [[ $(git -C "$1" rev-parse --show-toplevel 2>/dev/null) == "$(cd "$1" && pwd -P)" ]]
}

# Builds the release files from the sources at $1 in the build folder $2.
build_release() {
  local src=$1 dir=$2
  cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release "${cross[@]}" >/dev/null
  SOURCE_DATE_EPOCH=$(source_date_epoch "$src") cmake --build "$dir" -j "$jobs" --target release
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

# The sources as a user without git receives them, in the folder $1: from
# a work tree, git archive of what is there now, committed or not, stamped
# with the commit's time; otherwise a copy of every file but the builds.
copy_sources() {
  local dest=$1
  mkdir -p "$dest"
  if in_work_tree "$root"; then
    local index tree commit when
    index=$(mktemp)
    (cd "$root" && cp "$(git rev-parse --git-path index)" "$index")
    GIT_INDEX_FILE=$index git -C "$root" add -A
    tree=$(GIT_INDEX_FILE=$index git -C "$root" write-tree)
    rm -f "$index"
    when=$(source_date_epoch "$root")
    commit=$(GIT_AUTHOR_NAME=build GIT_AUTHOR_EMAIL=build@localhost GIT_AUTHOR_DATE="@$when" \
      GIT_COMMITTER_NAME=build GIT_COMMITTER_EMAIL=build@localhost GIT_COMMITTER_DATE="@$when" \
      git -C "$root" commit-tree "$tree" -m "as built")
    git -C "$root" archive "$commit" | tar -x -C "$dest"
  else
    (cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name build ! -name dist ! -name .git -exec cp -a -t "$dest" {} +)
  fi
}

# Builds the release a second time from those sources, outside this tree
# at another absolute path and a later time, and compares every file byte
# for byte.
reproducibility_test() {
  local other
  other=$(mktemp -d "${TMPDIR:-/tmp}/brantlecove-release.XXXXXX")
  copy_sources "$other/src"
  build_release "$other/src" "$other/build" >/dev/null
  /usr/bin/python3 tests/release_test.py dist "$other/build/dist"
  rm -rf "$other"
}

# Runs ctest in a build folder, showing its output and keeping it in
# ctest.log there.
run_ctest() {
  local dir=$1
  shift
  (cd "$dir" && ctest --output-on-failure "$@") | tee "$dir/ctest.log"
}

passed_in() {  # the number of tests a ctest.log says passed
  sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\)/\1/p' "$1" 2>/dev/null || true
}

fuzz_executions() {  # what the test minute's log says it ran, or nothing
  sed -n 's/.*stat::number_of_executed_units: *\([0-9]*\).*/\1/p' build/fuzz/ctest.log 2>/dev/null | tail -1 || true
}

fuzz_test_artifacts=build/fuzz/test-minute

release_stage() {
  echo "== the release, built twice and compared"
  product >/dev/null
  reproducibility_test | tee build/release-test.log
}

native_stage() {
  echo "== native tests (AddressSanitizer, UndefinedBehaviorSanitizer)"
  need "${base_packages[@]}" googletest libgtest-dev python3-pefile
  configure build/test "${test_opts[@]}" -DBRANTLECOVE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  cmake --build build/test -j "$jobs"
  run_ctest build/test -j "$jobs"
}

fuzz_stage() {
  echo "== fuzzing for a minute (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)"
  need cmake make clang-14 libclang-rt-14-dev
  configure_fuzz
  cmake --build build/fuzz -j "$jobs"
  # The fuzzer's progress stays in the log; a failure shows its tail and
  # where the crashing inputs are.
  if ! (cd build/fuzz && ctest --output-on-failure -V >ctest.log 2>&1); then
    tail -60 build/fuzz/ctest.log
    echo "fuzzing: crashing inputs in $fuzz_test_artifacts:"
    find "$fuzz_test_artifacts" -type f | sed 's/^/  /'
    return 1
  fi
  local runs
  runs=$(fuzz_executions)
  echo "fuzzing: ${runs:-?} executions, no crashes (log in build/fuzz/ctest.log)"
}

wine_stage() {
  echo "== Windows tests under Wine"
  need "${base_packages[@]}" googletest libgtest-dev wine wine32:i386 python3-pefile
  configure build/reference "${test_opts[@]}"
  cmake --build build/reference -j "$jobs" --target soak brantlecove-try
  configure build/win32 "${cross[@]}" "${test_opts[@]}" -DBRANTLECOVE_NATIVE_SOAK="$root/build/reference/tests/soak" \
    -DBRANTLECOVE_RELEASE_DLL="$root/dist/brantlecove.dll"
  cmake --build build/win32 -j "$jobs"
  wine_env
  run_ctest build/win32 -j "$jobs"
}

# BRANTLECOVE_DRY_STAGES=STAGE (tests of this script only): every stage
# but STAGE passes at once, and STAGE fails deep inside a function and a
# pipeline, as a real failure would; "none" fails none.
dry_stage() {
  local name=$1
  [[ $name != "$BRANTLECOVE_DRY_STAGES" ]] || dry_failure | cat
}
dry_failure() { false; }

# Runs one stage in a subshell that stops at its first failure; a failed
# stage is named once, and the run ends there.
stage() {
  local name=$1 status=0
  shift
  local run=("$@")
  [[ -z ${BRANTLECOVE_DRY_STAGES:-} ]] || run=(dry_stage "$name")
  set +e
  (set -e; "${run[@]}")
  status=$?
  set -e
  if ((status != 0)); then
    echo "test: FAILED in stage: $name"
    exit 1
  fi
}

run_tests() {
  test_opts=(-DBRANTLECOVE_TESTS=ON -DBRANTLECOVE_WERROR=ON)
  stage "release" release_stage
  stage "native tests" native_stage
  stage "fuzzing" fuzz_stage
  stage "Windows tests under Wine" wine_stage
  local release_line fuzz_runs
  release_line=$(tail -1 build/release-test.log 2>/dev/null || true)
  fuzz_runs=$(fuzz_executions)
  echo "test: all passed: release ${release_line#release: }; $(passed_in build/test/ctest.log) native tests;" \
    "fuzzing ${fuzz_runs:-?} executions, no crashes; $(passed_in build/win32/ctest.log) Windows tests under Wine"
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
  # New inputs go to build/fuzz/corpus and the committed seeds stay as they
  # are. Each run keeps its job logs and crashing inputs in a folder of its
  # own, and earlier runs' folders stay.
  local run
  mkdir -p build/fuzz/runs build/fuzz/corpus
  run=$(mktemp -d "$root/build/fuzz/runs/$(date -u +%Y%m%dT%H%M%SZ).XXXX")
  mkdir -p "$run/artifacts"
  echo "fuzzing for ${seconds}s with $jobs jobs; logs in ${run#"$root"/}"
  (cd "$run" && "$root/build/fuzz/brantlecove_fuzz" "$root/build/fuzz/corpus" "$root/fuzz/corpus" \
    -max_total_time="$seconds" -timeout=10 -jobs="$jobs" -workers="$jobs" -print_final_stats=1 \
    -artifact_prefix="$run/artifacts/" >"$run/fuzz.log" 2>&1) || true
  local runs crashes
  runs=$(cat "$run"/fuzz-*.log 2>/dev/null | awk '/stat::number_of_executed_units/ {n += $2} END {print n + 0}')
  crashes=$(find "$run/artifacts" -type f | wc -l)
  if ((crashes == 0)); then
    echo "fuzz: $jobs jobs, $runs executions, no crashes"
  else
    echo "fuzz: $jobs jobs, $runs executions, $crashes crashing inputs:"
    find "$run/artifacts" -type f | sed "s|^$root/|  |"
    exit 1
  fi
}

bench() {
  need "${base_packages[@]}" libbenchmark-dev libhyperscan-dev pkg-config gnuplot-nox wine wine32:i386
  echo "== building the benchmarks, natively and as the DLL is built for Wine"
  configure build/bench -DBRANTLECOVE_BENCH=ON
  cmake --build build/bench -j "$jobs" --target search_table search_adversarial brantlecove_bench >/dev/null
  configure build/win32-bench "${cross[@]}" -DBRANTLECOVE_BENCH=ON
  cmake --build build/win32-bench -j "$jobs" --target search_table search_adversarial wine_calls brantlecove >/dev/null
  wine_env
  local out=bench/results
  mkdir -p "$out"
  echo "== the search under Wine, the i686 build (a few minutes)"
  (cd build/win32-bench/bin && wine ./search_table.exe) >"$out/search-wine.md"
  echo "== the adversarial search table under Wine, the i686 build (several minutes)"
  (cd build/win32-bench/bin && wine ./search_adversarial.exe) >"$out/adversarial-wine.md"
  echo "== whole calls through the DLL under Wine"
  (cd build/win32-bench/bin && wine ./wine_calls.exe) >"$out/calls-wine.md"
  echo "== the search, native x86-64 (a few minutes)"
  build/bench/search_table >"$out/search-native.md"
  echo "== the adversarial search table, native x86-64 (several minutes)"
  build/bench/search_adversarial >"$out/adversarial-native.md"
  echo "== whole calls and scaling, native (Google Benchmark)"
  build/bench/brantlecove_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out=build/bench/results.json --benchmark_out_format=json >&2
  /usr/bin/python3 bench/report.py build/bench/results.json "$out" >"$out/report.md"
  echo "== summary"
  for table in search-wine search-native; do
    echo "$table:"
    grep '^- at most' "$out/$table.md" | sed 's/^/  /'
  done
  for table in adversarial-wine adversarial-native; do
    echo "$table:"
    grep '^- every row\|^- worst of' "$out/$table.md" | sed 's/^/  /'
  done
  echo "rewrote $out/: search-wine.md, adversarial-wine.md, calls-wine.md, search-native.md, adversarial-native.md," \
    "report.md, scaling.csv, scaling.png"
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
