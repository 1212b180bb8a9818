#!/usr/bin/env bash
# bench/limits.sh: the known-limits table in one run. Builds the native try
# tool and the Windows one with the release DLL, then takes every line of a
# field of 1, 2 and 5 MB with each, side by side, into
# bench/results/limits.md (bench/limits.py). Takes 10 to 20 minutes; run it
# on a quiet machine, the load is stated in the results.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR/.. source=scripts/common.sh
source "$(dirname "$0")/../scripts/common.sh"
check_owner
need "${base_packages[@]}" wine wine32:i386

build() {
  configure build/native
  quietly cmake --build build/native -j "$jobs" --target brantlecove-try
  configure build/win32-limits "${cross[@]}"
  quietly cmake --build build/win32-limits -j "$jobs" --target brantlecove brantlecove-try
}

run_stage "the try tools, native and Windows" limits-build "limits: FAILED" build
wine_env
echo "== every line of 1, 2 and 5 MB, native and under Wine (bench/limits.py)"
"$python" bench/limits.py build/native/brantlecove-try build/win32-limits/bin/brantlecove-try.exe \
  build/win32-limits/bin/brantlecove.dll build/limits >bench/results/limits.md
echo "wrote bench/results/limits.md"
