#!/usr/bin/env bash
# bench/tune.sh: measures what moving each of the search's tuning numbers
# either way costs, on the DLL's i686 build under Wine: the search table's
# quick rows (to 64 KiB) for the numbers as they are and for each variant,
# side by side in build/tune/tuning.md. Run ./build.sh bench once first,
# for the packages and the Wine prefix. Takes about 10 minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
variants=("as built:" "long separators from 4:-DSEP_TUNE_LONG_SEP=4" "long separators from 9:-DSEP_TUNE_LONG_SEP=9"
  "sparse from a miss per 16 starts:-DSEP_TUNE_SPARSE_EVERY=16"
  "sparse from a miss per 64 starts:-DSEP_TUNE_SPARSE_EVERY=64"
  "wide sparse from a miss per 128 starts:-DSEP_TUNE_WIDE_SPARSE_EVERY=128"
  "wide sparse from a miss per 2048 starts:-DSEP_TUNE_WIDE_SPARSE_EVERY=2048"
  "one wide re-pick:-DSEP_TUNE_WIDE_REPICKS=1" "three wide re-picks:-DSEP_TUNE_WIDE_REPICKS=3"
  "rest from a miss per 2 starts:-DSEP_TUNE_MIN_SKIP=2" "rest from a miss per 8 starts:-DSEP_TUNE_MIN_SKIP=8"
  "4 plain misses:-DSEP_TUNE_PLAIN_MISSES=4" "16 plain misses:-DSEP_TUNE_PLAIN_MISSES=16"
  "busy every 256 starts:-DSEP_TUNE_BUSY_EVERY=256" "busy every 1024 starts:-DSEP_TUNE_BUSY_EVERY=1024"
  "4 lean misses:-DSEP_TUNE_LEAN_MISSES=4" "32 lean misses:-DSEP_TUNE_LEAN_MISSES=32"
  "a lean miss more per 64 starts:-DSEP_TUNE_LEAN_MISS_EVERY=64"
  "a lean miss more per 1024 starts:-DSEP_TUNE_LEAN_MISS_EVERY=1024"
  "word busy every 64 starts:-DSEP_TUNE_WORD_BUSY_EVERY=64" "word busy every 256 starts:-DSEP_TUNE_WORD_BUSY_EVERY=256"
  "4 quiet words a block:-DSEP_TUNE_QUIET_WORDS=4" "16 quiet words a block:-DSEP_TUNE_QUIET_WORDS=16"
  "a quiet false alarm per block:-DSEP_TUNE_QUIET_ALARM_EVERY=1"
  "a quiet false alarm per 16 blocks:-DSEP_TUNE_QUIET_ALARM_EVERY=16"
  "both bytes for 1024 starts:-DSEP_TUNE_BOTH_STARTS=1024" "both bytes for 16384 starts:-DSEP_TUNE_BOTH_STARTS=16384"
  "wide quiet run of 4 words:-DSEP_TUNE_WIDE_QUIET_RUN=4" "wide quiet run of 32 words:-DSEP_TUNE_WIDE_QUIET_RUN=32"
  "2 near words:-DSEP_TUNE_NEAR_WORDS=2" "8 near words:-DSEP_TUNE_NEAR_WORDS=8"
  "wide rare from one start in 256:-DSEP_TUNE_WIDE_RARE_EVERY=256"
  "wide rare from one start in 2048:-DSEP_TUNE_WIDE_RARE_EVERY=2048"
  "wide calm after 32 words:-DSEP_TUNE_WIDE_CALM_WORDS=32" "wide calm after 512 words:-DSEP_TUNE_WIDE_CALM_WORDS=512"
  "word filter on a pair's bounds:-DSEP_TUNE_WORD_PAIR_BOUNDS"
  "a word lean miss more per 256 starts:-DSEP_TUNE_WORD_LEAN_MISS_EVERY=256"
  "a word lean miss more per 4096 starts:-DSEP_TUNE_WORD_LEAN_MISS_EVERY=4096")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$root/build/wine"
mkdir -p build/tune
tables=()
for v in "${variants[@]}"; do
  name=${v%%:*} flags=${v#*:}
  dir=build/tune/$(echo "$name" | tr -c 'a-z0-9\n' '-')
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DBRANTLECOVE_BENCH=ON -DCMAKE_CXX_FLAGS="$flags" >/dev/null
  cmake --build "$dir" -j "$(nproc)" --target search_table >/dev/null
  echo "== $name" >&2
  (cd "$dir/bin" && wine ./search_table.exe --quick 2>/dev/null) >"$dir/table.md"
  tables+=("$name=$dir/table.md")
done
scripts/python bench/tune_report.py "${tables[@]}" >build/tune/tuning.md
echo "wrote build/tune/tuning.md" >&2
