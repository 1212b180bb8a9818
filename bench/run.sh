#!/usr/bin/env bash
# bench/run.sh [--quick]   builds and runs the benchmarks, natively and as
#                          the DLL is built for Wine, and rewrites
#                          bench/results/ (./build.sh bench [--quick])
#
# --quick: fewer separator lengths and sizes, a few minutes in all; the
# tables say what they cover. The screen shows each stage with its time
# and, at the end, each table's targets; the programs' own output goes to
# build/logs/bench-*.log.
set -euo pipefail
quick=()
case ${1-} in
  "") ;;
  --quick) quick=(--quick) ;;
  *) echo "usage: bench/run.sh [--quick]" >&2; exit 2 ;;
esac
# shellcheck source-path=SCRIPTDIR/.. source=scripts/common.sh
source "$(dirname "$0")/../scripts/common.sh"
check_owner
out=bench/results

build_benchmarks() {
  configure build/bench -DBRANTLECOVE_BENCH=ON
  quietly cmake --build build/bench -j "$jobs" --target search_table search_adversarial dense_matches short_fields \
    brantlecove_bench
  configure build/win32-bench "${cross[@]}" -DBRANTLECOVE_BENCH=ON
  quietly cmake --build build/win32-bench -j "$jobs" --target search_table search_adversarial dense_matches short_fields \
    wine_calls brantlecove
}

# Each stage runs in a subshell of its own, so each Wine stage sets up Wine.
wine_table() {  # results name, program
  wine_env
  quietly_into "$out/$1-wine.md" in_dir build/win32-bench/bin wine "./$2.exe" "${quick[@]}"
}

native_table() {  # results name, program
  quietly_into "$out/$1-native.md" "build/bench/$2" "${quick[@]}"
}

calls_wine() {
  wine_env
  quietly_into "$out/calls-wine.md" in_dir build/win32-bench/bin wine ./wine_calls.exe "${quick[@]}"
}

calls_native() {
  local repetitions=3
  ((${#quick[@]} == 0)) || repetitions=1
  quietly build/bench/brantlecove_bench --benchmark_repetitions=$repetitions --benchmark_report_aggregates_only=true \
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
  # The adversarial, dense-match and short-field tables: each family's or
  # path's worst row and the bound it is held to.
  for table in adversarial-wine adversarial-native dense-wine dense-native short-wine short-native; do
    echo "$table:"
    grep '^- ' "$out/$table.md" | sed 's/^/  /'
  done
  echo "calls-wine:"
  grep '^- ' "$out/calls-wine.md" | sed 's/^/  /'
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
bench_stage() {  # heading, log name, function and its arguments: each stage says how long it took
  local start=$SECONDS
  run_stage "$1" "bench-$2" "bench: FAILED in stage: $1" "${@:3}"
  echo "  took $(elapsed $((SECONDS - start)))"
}
elapsed() {  # seconds
  if (($1 >= 60)); then echo "$(($1 / 60)) min $(($1 % 60)) s"; else echo "$1 s"; fi
}
started=$SECONDS
bench_stage "building the benchmarks, natively and as the DLL is built for Wine" build build_benchmarks
bench_stage "the search under Wine, the i686 build" search-wine wine_table search search_table
bench_stage "the adversarial search table under Wine, the i686 build" adversarial-wine wine_table adversarial search_adversarial
bench_stage "every match (dense matches) under Wine, the i686 build" dense-wine wine_table dense dense_matches
bench_stage "one search on a short field under Wine, the i686 build" short-wine wine_table short short_fields
bench_stage "whole calls through the DLL under Wine" calls-wine calls_wine
bench_stage "the search, native x86-64" search-native native_table search search_table
bench_stage "the adversarial search table, native x86-64" adversarial-native native_table adversarial search_adversarial
bench_stage "every match (dense matches), native x86-64" dense-native native_table dense dense_matches
bench_stage "one search on a short field, native x86-64" short-native native_table short short_fields
bench_stage "whole calls and scaling, native (Google Benchmark)" calls-native calls_native
echo "== summary"
summary
echo "bench: rewrote $out/ in $(elapsed $((SECONDS - started)))${quick:+ (--quick)}: search-wine.md, adversarial-wine.md," \
  "dense-wine.md, short-wine.md, calls-wine.md, search-native.md, adversarial-native.md, dense-native.md," \
  "short-native.md, report.md, scaling.csv and the plots scaling.png, search-wine.png, calls.png"
