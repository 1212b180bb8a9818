# shellcheck shell=bash
# Sourced by build.sh, bench/run.sh and fuzz/run.sh: the project's root,
# the tools, and stages that keep their commands' output in a log.
#
# A stage prints its heading and then only what its function says; each
# command it runs through `quietly` writes to build/logs/NAME.log, and on
# a terminal one line shows how far the stage has got. A failed stage
# names its log and shows the log's last lines.
# The scripts that source this read what is set here.
# shellcheck disable=SC2034
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
python=$root/scripts/python
base_packages=(cmake make g++ g++-mingw-w64-i686 python3)
cross=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake")
stage_log=/dev/null
# The screen, whatever a stage's output is sent to.
exec 3>&1

# Installs what a command needs when run as root; otherwise names it.
need() { "$root/scripts/need_packages.sh" "$@"; }

configure() {  # build dir, then cmake options
  local dir=$1
  shift
  quietly cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@"
}

# The fuzz target's build, for the test minute and for fuzz/run.sh.
configure_fuzz() {
  configure build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRANTLECOVE_FUZZ=ON \
    -DBRANTLECOVE_WERROR=ON
}

version_of() {  # a configured build dir: the version CMake's project() names
  cat "$1/version.txt"
}

wine_env() {
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$root/build/wine"
  # Make the prefix once, before tests start in parallel.
  [[ -f $WINEPREFIX/system.reg ]] || { wineboot -i >/dev/null 2>&1 || true; wineserver -w; }
  # A server kept between programs starts each in milliseconds, not a
  # second. It and Wine's helper processes start here, away from ctest's
  # pipes, which they would otherwise hold open long after a test ends.
  local status=0
  wineserver -p30 </dev/null >/dev/null 2>&1 || status=$?
  # 2: a server for this prefix is still up from an earlier run, and serves as well.
  if ((status != 0 && status != 2)); then
    echo "wineserver -p30 failed with status $status"
    return 1
  fi
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

# After a build as root, build/ and dist/ hold root's files, which CMake
# cannot rewrite: said in one line, before anything runs.
check_owner() {
  ((EUID != 0)) || return 0
  local theirs
  theirs=$(find build dist ! -user "$EUID" -print -quit 2>/dev/null || true)
  [[ -n $theirs ]] || return 0
  local owner
  owner=$(stat -c %U "$theirs")
  [[ ! -d $theirs ]] || theirs+=/
  echo "build: $theirs belongs to $owner, not to you (left by a build as $owner?); as $owner, remove build/ and dist/, or build as $owner" >&2
  exit 1
}

# Runs a stage's function in a subshell that stops at its first failure.
# Its output goes to build/logs/NAME.log; a failure shows that log's tail,
# then the verdict line, and ends the run. (Called in an `||` list, the
# subshell would not stop at its first failure, so it is never asked to.)
run_stage() {  # heading, log name, verdict on failure, function...
  local heading=$1 name=$2 verdict=$3 status=0
  shift 3
  mkdir -p "$root/build/logs"
  stage_log=$root/build/logs/$name.log
  : >"$stage_log"
  echo "== $heading"
  set +e
  (set -e; "$@")
  status=$?
  set -e
  progress_clear
  if ((status != 0)); then
    echo "  the last lines of build/logs/$name.log:"
    tail -n 20 "$stage_log" | sed 's/^/  | /'
    echo "$verdict"
    exit 1
  fi
}

# Runs a command with its output in the stage's log.
quietly() { logged "" "$@"; }

# The same with its standard output in FILE, its errors in the log.
quietly_into() {  # file, command...
  local file=$1
  shift
  logged "$file" "$@"
}

# The progress line goes once the command ends, so that what the stage
# prints next starts a line of its own.
logged() {
  local into=$1 status=0
  shift
  printf '$ %s\n' "$*" >>"$stage_log"
  if [[ -n $into ]]; then
    "$@" 2>&1 >"$into" | progress_from_log || status=${PIPESTATUS[0]}
  else
    "$@" 2>&1 | progress_from_log || status=${PIPESTATUS[0]}
  fi
  progress_clear
  return "$status"
}

in_dir() {  # folder, command...: the command run there
  (cd "$1" && shift && "$@")
}

# Appends its input to the stage's log; on a terminal, keeps one line
# saying how far the command has got.
progress_from_log() {
  if [[ ! -t 3 ]]; then
    cat >>"$stage_log"
    return
  fi
  local line shown width=$(($(tput cols 2>/dev/null || echo 80) - 3))
  tee -a "$stage_log" | stdbuf -oL tr '\r' '\n' | while IFS= read -r line; do
    if [[ $line =~ ^\[\ *([0-9]+%)\] ]]; then
      shown="building: ${BASH_REMATCH[1]}"
    elif [[ $line =~ ^\ *([0-9]+)/([0-9]+)\ Test\ + ]]; then
      shown="tests: ${BASH_REMATCH[1]} of ${BASH_REMATCH[2]} done"
    else
      shown=${line#"${line%%[![:space:]]*}"}
    fi
    printf '\r\033[K  %s' "${shown:0:width}" >&3
  done
}

progress_clear() {
  [[ ! -t 3 ]] || printf '\r\033[K' >&3
}
