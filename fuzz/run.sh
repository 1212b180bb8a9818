#!/usr/bin/env bash
# fuzz/run.sh SECONDS   runs the libFuzzer target for SECONDS, one job a core
#                       (./build.sh fuzz [seconds], which checks SECONDS)
#
# New inputs go to build/fuzz/corpus and the committed seeds stay as they
# are. Each run keeps its job logs and crashing inputs in a folder of its
# own, and earlier runs' folders stay.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR/.. source=scripts/common.sh
source "$(dirname "$0")/../scripts/common.sh"
check_owner
seconds=$1

build_fuzzer() {
  need cmake make clang libclang-rt-dev
  configure_fuzz
  quietly cmake --build build/fuzz -j "$jobs" --target brantlecove_fuzz
}

run_stage "building the fuzzer" fuzz-build "fuzz: FAILED to build the fuzzer" build_fuzzer
mkdir -p build/fuzz/runs build/fuzz/corpus
run=$(mktemp -d "$root/build/fuzz/runs/$(date -u +%Y%m%dT%H%M%SZ).XXXX")
mkdir -p "$run/artifacts"
echo "== fuzzing for ${seconds}s with $jobs jobs; logs in ${run#"$root"/}"
(cd "$run" && "$root/build/fuzz/brantlecove_fuzz" "$root/build/fuzz/corpus" "$root/fuzz/corpus" \
  -max_total_time="$seconds" -timeout=10 -jobs="$jobs" -workers="$jobs" -print_final_stats=1 \
  -artifact_prefix="$run/artifacts/" >"$run/fuzz.log" 2>&1) || true
runs=$(cat "$run"/fuzz-*.log 2>/dev/null | awk '/stat::number_of_executed_units/ {n += $2} END {print n + 0}')
crashes=$(find "$run/artifacts" -type f | wc -l)
if ((crashes == 0)); then
  echo "fuzz: $jobs jobs, $runs executions, no crashes"
else
  echo "fuzz: $jobs jobs, $runs executions, $crashes crashing inputs:"
  find "$run/artifacts" -type f | sed "s|^$root/|  |"
  exit 1
fi
