#!/usr/bin/env bash
# bench/run.sh   builds and runs the benchmarks, natively and as the DLL is
#                built for Wine, and rewrites bench/results/ (./build.sh bench)
#
# The screen shows each stage and, at the end, each search table's targets;
# the programs' own output goes to build/logs/bench-*.log.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR/.. source=scripts/common.sh
source "$(dirname "$0")/../scripts/common.sh"
check_owner
out=bench/results

build_benchmarks() {
  configure build/bench -DBRANTLECOVE_BENCH=ON
  quietly cmake --build build/bench -j "$jobs" --target search_table search_adversarial brantlecove_bench
  configure build/win32-bench "${cross[@]}" -DBRANTLECOVE_BENCH=ON
  quietly cmake --build build/win32-bench -j "$jobs" --target search_table search_adversarial wine_calls brantlecove
}

# Each stage runs in a subshell of its own, so each Wine stage sets up Wine.
search_wine() {
  wine_env
  quietly_into "$out/search-wine.md" in_dir build/win32-bench/bin wine ./search_table.exe
}

adversarial_wine() {
  wine_env
  quietly_into "$out/adversarial-wine.md" in_dir build/win32-bench/bin wine ./search_adversarial.exe
}

calls_wine() {
  wine_env
  quietly_into "$out/calls-wine.md" in_dir build/win32-bench/bin wine ./wine_calls.exe
}

search_native() {
  quietly_into "$out/search-native.md" build/bench/search_table
}

adversarial_native() {
  quietly_into "$out/adversarial-native.md" build/bench/search_adversarial
}

calls_native() {
  quietly build/bench/brantlecove_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out=build/bench/results.json --benchmark_out_format=json
  quietly_into "$out/report.md" "$python" bench/report.py build/bench/results.json "$out"
  # Debian builds Google Benchmark without NDEBUG, and it says so. The
  # loop around each timed call comes from its header, compiled into our
  # Release build; only the harness's own bookkeeping is unoptimised.
  if grep -q 'Library was built as DEBUG' "$stage_log"; then
    echo "  note: Google Benchmark says Debian built it as DEBUG; the timed loops are compiled in our Release build"
  fi
}

# Each table's targets; a MISSED one is a goal the table measures, not a
# check, so it is explained here and the run goes on.
summary() {
  local table line rows
  for table in search-wine search-native; do
    echo "$table:"
    while IFS= read -r line; do
      echo "  $line"
      [[ $line == *MISSED* ]] || continue
      if [[ $line == *"read pass"* ]]; then
        rows=$(sed -n 's/^  over 2x the read pass: //p' "$out/$table.md" | sort -u)
        echo "    MISSED: ours took over twice the read pass on $(missed_rows "$rows")"
      else
        rows=$(sed -n 's/^  slower than a peer: //p' "$out/$table.md" | sort -u)
        echo "    MISSED: a peer's search was faster than ours on $(missed_rows "$rows")"
      fi
      echo "    (\"Rows that miss\" in $out/$table.md); a goal the table measures, not a check, so the run goes on"
    done < <(grep '^- at most' "$out/$table.md")
  done
  # The adversarial tables: each family's worst row and the bound it is held to.
  for table in adversarial-wine adversarial-native; do
    echo "$table:"
    grep '^- every row\|^- worst of' "$out/$table.md" | sed 's/^/  /'
  done
}

missed_rows() {  # rows, one a line: how many, the first three
  local -a all
  mapfile -t all <<<"$1"
  local shown=${all[0]} i
  for ((i = 1; i < ${#all[@]} && i < 3; i++)); do shown+=", ${all[i]}"; done
  ((${#all[@]} <= 3)) || shown+=", ..."
  local rows=rows
  ((${#all[@]} != 1)) || rows=row
  echo "${#all[@]} $rows: $shown"
}

need "${base_packages[@]}" libbenchmark-dev libhyperscan-dev pkg-config gnuplot-nox wine wine32:i386
mkdir -p "$out"
bench_stage() {  # heading, log name, function
  run_stage "$1" "bench-$2" "bench: FAILED in stage: $1" "$3"
}
bench_stage "building the benchmarks, natively and as the DLL is built for Wine" build build_benchmarks
bench_stage "the search under Wine, the i686 build (a few minutes)" search-wine search_wine
bench_stage "the adversarial search table under Wine, the i686 build (several minutes)" adversarial-wine adversarial_wine
bench_stage "whole calls through the DLL under Wine" calls-wine calls_wine
bench_stage "the search, native x86-64 (a few minutes)" search-native search_native
bench_stage "the adversarial search table, native x86-64 (several minutes)" adversarial-native adversarial_native
bench_stage "whole calls and scaling, native (Google Benchmark)" calls-native calls_native
echo "== summary"
summary
echo "bench: rewrote $out/: search-wine.md, adversarial-wine.md, calls-wine.md, search-native.md," \
  "adversarial-native.md, report.md, scaling.csv and the plots scaling.png, search-wine.png, calls.png"
