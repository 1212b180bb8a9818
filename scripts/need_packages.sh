#!/usr/bin/env bash
# need_packages.sh PACKAGE...   installs the Debian packages that are missing
#
# As root it installs them with apt-get; otherwise it prints the apt-get
# line to run and exits 1. Builds started together take turns: one
# installs while the others wait on a lock of our own, then find nothing
# left to install. apt's own locks, held by a package run outside ours
# (often a new machine's first-boot update), are waited out for a bounded
# time: BRANTLECOVE_LOCK_WAIT seconds, 900 by default.
set -euo pipefail

lock_wait=${BRANTLECOVE_LOCK_WAIT:-900}
if [[ ! $lock_wait =~ ^[0-9]{1,7}$ ]]; then
  echo "need_packages.sh: BRANTLECOVE_LOCK_WAIT must be a whole number of seconds" >&2
  exit 2
fi
lock_wait=$((10#$lock_wait))
# Our lock lives in a folder that root makes in /run, which only root can
# write: no other user can open the lock to hold it, nor plant a link or a
# FIFO where it is made.
lock_dir=/run/brantlecove
apt_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)

missing_packages() {
  local pkg
  missing=()
  for pkg in "$@"; do
    [[ $(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null) == installed ]] || missing+=("$pkg")
  done
}

apt_lock_held() {
  local lock inode
  for lock in "${apt_locks[@]}"; do
    [[ -e $lock ]] || continue
    inode=$(stat -c %i "$lock")
    # /proc/locks names each held lock by device and inode.
    grep -qE ":$inode +[0-9]+ +(EOF|[0-9]+)\$" /proc/locks 2>/dev/null && return 0
  done
  return 1
}

give_up() {
  echo "need_packages.sh: $1 was still held after ${lock_wait}s; run again once it is free" >&2
  exit 1
}

wait_for_apt_locks() {
  apt_lock_held || return 0
  echo "waiting up to ${lock_wait}s for another package run to release apt's lock"
  local waited=0
  while apt_lock_held; do
    ((waited < lock_wait)) || give_up "apt's lock"
    sleep 2
    waited=$((waited + 2))
  done
}

# apt-get's lock timeout covers dpkg's lock, not the lists lock that
# "update" takes, so a run that starts between the wait and here is
# ridden out by retrying.
update_lists() {
  local waited=0 said="" out
  until out=$("${apt[@]}" update -qq 2>&1); do
    if [[ $out != *"Could not get lock"* ]]; then
      echo "$out" >&2
      return 1
    fi
    ((waited < lock_wait)) || give_up "apt's lists lock"
    [[ -n $said ]] || echo "waiting up to ${lock_wait}s for another package run to release apt's lists lock"
    said=yes
    sleep 2
    waited=$((waited + 2))
  done
}

missing_packages "$@"
((${#missing[@]})) || exit 0
needs_i386=""
[[ " ${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386 && needs_i386=yes
if [[ $(id -u) != 0 ]]; then
  echo "missing packages; as root run:" >&2
  [[ -n $needs_i386 ]] && echo "  dpkg --add-architecture i386" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi

# A folder of root's that no one else may write or enter, and no link.
only_roots() {  # folder, mode bits that must be clear
  [[ -d $1 && ! -L $1 && $(stat -c %u "$1") == "$EUID" ]] && (( ($(stat -c 8#%a "$1") & $2) == 0 ))
}
mkdir -m 0700 "$lock_dir" 2>/dev/null || true
if ! only_roots "$(dirname "$lock_dir")" 8#022 || ! only_roots "$lock_dir" 8#077; then
  echo "need_packages.sh: $lock_dir must be a folder that only root can use, and no link; remove it and run again" >&2
  exit 1
fi
exec 9>"$lock_dir/packages.lock"
if ! flock -n 9; then
  echo "waiting up to ${lock_wait}s for another build to finish installing packages"
  flock -w "$lock_wait" 9 || give_up "the package lock $lock_dir/packages.lock"
fi
# The build we waited for may have installed them all.
missing_packages "${missing[@]}"
((${#missing[@]})) || exit 0

wait_for_apt_locks
[[ -n $needs_i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386 && dpkg --add-architecture i386
echo "installing: ${missing[*]}"
apt=(apt-get -o DPkg::Lock::Timeout="$lock_wait")
update_lists
# A package this Debian release does not carry is named, not left to
# apt-get's longer complaint.
unknown=()
for pkg in "${missing[@]}"; do
  [[ -n $(apt-cache policy "$pkg" 2>/dev/null | sed -n 's/^ *Candidate: //p' | grep -vx '(none)') ]] || unknown+=("$pkg")
done
if ((${#unknown[@]})); then
  echo "need_packages.sh: Debian $(. /etc/os-release && echo "${VERSION_ID:-} (${VERSION_CODENAME:-})") has no package ${unknown[*]}" >&2
  exit 1
fi
DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq "${missing[@]}" >/dev/null
