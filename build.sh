#!/usr/bin/env bash
# ./build.sh                  builds the release into dist/ and the native try tool
# ./build.sh test             builds the release twice and compares it, then runs every test
# ./build.sh test --from STAGE, --only STAGE: from that stage on, or that stage alone
# ./build.sh bench [--quick]  runs the benchmarks (bench/run.sh)
# ./build.sh fuzz [seconds]   runs the fuzzer (fuzz/run.sh)
# ./build.sh help             says what each command does
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "$0")/scripts/common.sh"

# git on the folder $1, taken as safe whoever owns it: otherwise git
# refuses root a tree that another user owns ("dubious ownership"), and a
# checkout would pass for a copy without git. Building the tree runs its
# own scripts anyway, so trusting its .git adds nothing.
git_in() {  # folder, git's arguments
  local dir
  dir=$(cd "$1" && pwd -P)
  shift
  git -c safe.directory="$dir" -C "$dir" "$@"
}

git_here() { git_in "$root" "$@"; }

in_work_tree() {
  [[ $(git_in "$1" rev-parse --show-toplevel 2>/dev/null) == "$(cd "$1" && pwd -P)" ]]
}

# What the environment may hold that would go into the release's compile
# and link commands (CMake reads these flags when it makes a new cache,
# make its command-line variables): the release is built without them.
release_env=(env -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS -u RCFLAGS -u MAKEFLAGS -u MFLAGS)

# Builds the release files from the sources at $1 in the build folder $2,
# which starts empty, so that no cache of an earlier build goes in.
build_release() {
  local src=$1 dir=$2 when
  rm -rf "$dir"
  quietly "${release_env[@]}" cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release "${cross[@]}"
  "$root/scripts/buildinfo.sh" "$src" "$dir" >"$dir/BUILDINFO.txt"
  when=$("$python" "$root/scripts/release.py" --source-date "$src")
  quietly "${release_env[@]}" SOURCE_DATE_EPOCH="$when" cmake --build "$dir" -j "$jobs" --target release
}

native_tool() {
  configure build/native
  quietly cmake --build build/native -j "$jobs" --target brantlecove-try
}

# Names the untracked files of a work tree, which the release leaves out.
untracked_note() {
  in_work_tree "$root" || return 0
  local files=()
  mapfile -t files < <(git_here ls-files --others --exclude-standard)
  ((${#files[@]})) || return 0
  local shown="${files[*]:0:5}"
  ((${#files[@]} <= 5)) || shown+=" ..."
  echo "build: the release takes tracked files only, and leaves out ${#files[@]} untracked: $shown" >&2
}

product() {
  need "${base_packages[@]}"
  native_tool
  # The release takes the sources a user receives: an untracked file, in
  # an include folder say, would change the DLL unseen.
  copy_sources build/release-sources
  untracked_note
  build_release build/release-sources build/win32-release
  rm -rf dist
  cp -r build/win32-release/dist dist
  # Signed only when given a certificate (BRANTLECOVE_SIGN_PKCS12); see scripts/sign.sh.
  scripts/sign.sh dist
  scripts/buildinfo.sh --notes dist/BUILDINFO.txt cmake/published-toolchain >&2
}

built() {
  local zip
  zip=$(cd dist && echo brantlecove-*.zip)
  echo "built:"
  echo "  dist/brantlecove.dll                    the DLL the host loads"
  printf '  %-39s %s\n' "dist/$zip" "the DLL, README.txt, LICENSE.txt and BUILDINFO.txt"
  echo "  dist/brantlecove-try.exe                the try tool for Windows (runs under Wine)"
  echo "  dist/BUILDINFO.txt                      what made them: version, commit, tree, Debian release, toolchain"
  echo "  dist/SHA256SUMS                         their checksums (sha256sum -c SHA256SUMS)"
  echo "  build/native/brantlecove-try            the try tool on this machine"
  echo "dist/SHA256SUMS:"
  sed 's/^/  /' dist/SHA256SUMS
}

# The sources as a user without git receives them, in the folder $1: from
# a work tree, the tracked files as they are in it now, committed or not
# (never an untracked or ignored one), read without writing into .git;
# otherwise a copy of every file but the builds. As in a git archive,
# cmake/source-commit names the commit, and here the tree's state too.
copy_sources() {
  local dest=$1 info
  rm -rf "$dest"
  mkdir -p "$dest"
  if in_work_tree "$root"; then
    local file
    git_here ls-files -z | while IFS= read -r -d '' file; do
      # A tracked file deleted in the tree stays out, as it is out of the tree.
      [[ ! -e $root/$file && ! -L $root/$file ]] || printf '%s\0' "$file"
    done | tar -C "$root" --null --no-recursion -T - -cf - | tar -x -C "$dest"
  else
    (cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name build ! -name dist ! -name .git -exec cp -a -t "$dest" {} +)
  fi
  info=$("$root/scripts/buildinfo.sh" "$root")
  if [[ $info =~ commit:\ ([0-9a-f]{40}) ]]; then
    printf '%s\n%s\n' "${BASH_REMATCH[1]}" "$(sed -n 's/^tree: //p' <<<"$info")" >"$dest/cmake/source-commit"
  fi
}

# Builds the release a second time from those sources, outside this tree
# at another absolute path and a later time, and compares every file byte
# for byte. The second build runs where a careless one would go wrong: with
# compiler flags in the environment (AVX2 code dies on older processors),
# a cache left by another build, and a time zone fourteen hours from UTC.
reproducibility_test() {
  # Not local: the trap reads it once the function has returned.
  other=$(mktemp -d "${TMPDIR:-/tmp}/brantlecove-release.XXXXXX")
  # Gone on every exit, a failed build's and an interrupted one's too.
  trap 'rm -rf "$other"' EXIT
  trap 'exit 130' INT TERM HUP
  copy_sources "$other/src"
  mkdir "$other/build"
  printf '%s\n' "CMAKE_CXX_FLAGS:STRING=-mavx2" "CMAKE_SHARED_LINKER_FLAGS:STRING=-Wl,--image-base=0x20000000" \
    >"$other/build/CMakeCache.txt"
  CXXFLAGS=-mavx2 CFLAGS=-mavx2 CPPFLAGS=-DBRANTLECOVE_CHECKED LDFLAGS=-Wl,--image-base=0x20000000 \
    RCFLAGS=-DBRANTLECOVE_CHECKED TZ=UTC-14 build_release "$other/src" "$other/build"
  local when
  when=$("$python" "$root/scripts/release.py" --source-date "$root" 2>/dev/null)
  "$python" tests/release_test.py "$(version_of build/win32-release)" "$when" dist "$other/build/dist" |
    tee -a "$stage_log"
}

# Runs the tests of a build folder, and says how many passed.
run_ctest() {
  local dir=$1
  shift
  quietly ctest --test-dir "$dir" --output-on-failure "$@"
  echo "  $(passed_in "$stage_log") tests passed"
}

passed_in() {  # the number of tests a stage's log says passed
  sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\)/\1/p' "$1" 2>/dev/null || true
}

fuzz_executions() {  # what the test minute's log says it ran, or nothing
  sed -n 's/.*stat::number_of_executed_units: *\([0-9]*\).*/\1/p' build/logs/fuzz.log 2>/dev/null | tail -1 || true
}

fuzz_test_artifacts=build/fuzz/test-minute

release_stage() {
  # Unsigned, as the reproducible build is; the signing test signs its own copy.
  BRANTLECOVE_SIGN_PKCS12="" product
  reproducibility_test
}

native_stage() {
  need "${base_packages[@]}" googletest libgtest-dev python3-pefile
  configure build/test "${test_opts[@]}" -DBRANTLECOVE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  quietly cmake --build build/test -j "$jobs"
  run_ctest build/test -j "$jobs"
}

fuzz_stage() {
  need cmake make clang libclang-rt-dev
  configure_fuzz
  quietly cmake --build build/fuzz -j "$jobs"
  # A failure lists where the crashing inputs are.
  if ! quietly ctest --test-dir build/fuzz --output-on-failure -V; then
    echo "fuzzing: crashing inputs in $fuzz_test_artifacts:"
    find "$fuzz_test_artifacts" -type f | sed 's/^/  /'
    return 1
  fi
  local runs
  runs=$(fuzz_executions)
  echo "  fuzzing: ${runs:-?} executions, no crashes"
}

wine_stage() {
  # The suite checks that its DLL is the release's, which it takes from dist/.
  if [[ ! -f dist/brantlecove.dll ]]; then
    echo "  the Windows tests need the release in dist/, which is missing: run ./build.sh test --from release, or ./build.sh first"
    return 1
  fi
  local made now
  made=$(sed -n 's/^commit: //p' dist/BUILDINFO.txt 2>/dev/null || true)
  now=$(scripts/buildinfo.sh "$root" | sed -n 's/^commit: //p')
  [[ $made == "$now" ]] ||
    echo "  dist/ holds the release of commit ${made:-unknown}, not of this tree's $now: if dll_as_released fails, run ./build.sh test --from release"
  need "${base_packages[@]}" googletest libgtest-dev wine wine32:i386 python3-pefile osslsigncode openssl
  configure build/reference "${test_opts[@]}"
  quietly cmake --build build/reference -j "$jobs" --target soak brantlecove-try
  configure build/win32 "${cross[@]}" "${test_opts[@]}" -DBRANTLECOVE_NATIVE_SOAK="$root/build/reference/tests/soak" \
    -DBRANTLECOVE_RELEASE_DLL="$root/dist/brantlecove.dll"
  quietly cmake --build build/win32 -j "$jobs"
  wine_env
  run_ctest build/win32 -j "$jobs"
}

# The stages of ./build.sh test, in order: the name --from and --only
# take (also its log's), the name a failure gives, its heading, its function.
test_stages=(
  "release|release|the release, built twice and compared|release_stage"
  "native|native tests|native tests (AddressSanitizer, UndefinedBehaviorSanitizer)|native_stage"
  "fuzz|fuzzing|fuzzing for a minute (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)|fuzz_stage"
  "wine|Windows tests under Wine|Windows tests under Wine|wine_stage"
)

stage_index() {  # a stage's name: its place in test_stages, or nothing
  local i
  for i in "${!test_stages[@]}"; do
    [[ ${test_stages[i]%%|*} != "$1" ]] || echo "$i"
  done
}

# What a passed stage ran, for the closing line.
stage_summary() {  # a stage's name
  local line runs
  case $1 in
    release)
      line=$(grep '^release: ' build/logs/release.log 2>/dev/null | tail -1 || true)
      echo "release ${line#release: }" ;;
    native) echo "$(passed_in build/logs/native.log) native tests" ;;
    fuzz) runs=$(fuzz_executions); echo "fuzzing ${runs:-?} executions, no crashes" ;;
    wine) echo "$(passed_in build/logs/wine.log) Windows tests under Wine" ;;
  esac
}

# Runs the stages from the first to the last place given; a failed stage
# is named once, and the run ends there.
run_tests() {  # first, last
  test_opts=(-DBRANTLECOVE_TESTS=ON -DBRANTLECOVE_WERROR=ON)
  local i name verdict heading function summary=()
  for ((i = $1; i <= $2; i++)); do
    IFS="|" read -r name verdict heading function <<<"${test_stages[i]}"
    run_stage "$heading" "$name" "test: FAILED in stage: $verdict" "$function"
    summary+=("$(stage_summary "$name")")
  done
  local IFS=";"
  summary=("${summary[@]/#/ }")
  echo "test: all passed:${summary[*]}"
}

# ./build.sh test's arguments: none, --from STAGE or --only STAGE; the
# first and the last place to run, or the usage.
test_range() {
  local last=$((${#test_stages[@]} - 1)) at
  (($# == 0)) && { echo "0 $last"; return; }
  (($# == 2)) || usage
  at=$(stage_index "$2")
  [[ -n $at ]] || usage
  case $1 in
    --from) echo "$at $last" ;;
    --only) echo "$at $at" ;;
    *) usage ;;
  esac
}

help() {
  cat <<'TEXT'
usage: ./build.sh [test [--from STAGE | --only STAGE] | bench [--quick] | fuzz [seconds] | help]

  ./build.sh                  builds the release into dist/: the DLL, its zip, the Windows
                              try tool, BUILDINFO.txt and SHA256SUMS, which it prints (signed
                              when BRANTLECOVE_SIGN_PKCS12 names a certificate: scripts/sign.sh),
                              and the native try tool, build/native/brantlecove-try
  ./build.sh test             builds the release twice and compares the two, then runs the
                              native tests, a minute of fuzzing and the Windows tests under
                              Wine; ends with "test: all passed: ..." or "test: FAILED in stage: ..."
  ./build.sh test --from STAGE  the same from STAGE on, STAGE being release, native, fuzz
                                or wine; the Windows tests take the release that an
                                earlier run left in dist/
  ./build.sh test --only STAGE  STAGE alone
  ./build.sh bench            runs the benchmarks natively and under Wine, rewrites
                              bench/results/ and says which targets each search table meets
  ./build.sh bench --quick    the same on fewer separator lengths and sizes, in a few minutes
  ./build.sh fuzz [seconds]   runs the fuzzer for that long, 600 by default
  ./build.sh help             this text; also -h and --help

Each stage's full output goes to a log in build/logs/, which a failure names
with its last lines. As root, each command installs the Debian packages it
lacks; otherwise it prints the apt-get line to run.
TEXT
}

usage() {
  echo "usage: ./build.sh [test [--from STAGE | --only STAGE] | bench [--quick] | fuzz [seconds] | help]" >&2
  exit 2
}

case "${1:-}" in
  "")
    (($# <= 1)) || usage
    check_owner
    run_stage "the release and the native try tool" product "build: FAILED" product
    built
    ;;
  test)
    shift
    range=$(test_range "$@") || exit 2
    check_owner
    # shellcheck disable=SC2086
    run_tests $range
    ;;
  bench) (($# == 1)) || [[ $# == 2 && $2 == --quick ]] || usage; check_owner; exec "$root/bench/run.sh" "${@:2}" ;;
  fuzz)
    (($# <= 2)) || usage
    [[ ${2:-600} =~ ^[1-9][0-9]{0,6}$ ]] || usage
    check_owner
    exec "$root/fuzz/run.sh" "${2:-600}"
    ;;
  help | -h | --help) (($# == 1)) || usage; help ;;
  *) usage ;;
esac
