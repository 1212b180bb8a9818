#!/usr/bin/env bash
# scripts/fresh_debian.sh RELEASE [archive | clone | plain] [MIRROR]
#                           as root: the README's two commands on a fresh Debian
#
# Makes a minimal root of the Debian release RELEASE (bookworm, trixie, ...)
# with debootstrap, copies the sources in, and runs ./build.sh and then
# ./build.sh test inside it, as a new user of that release would, with no
# git installed there. The sources go in as git archive gives the commit
# (the default), as a clone, or as a plain copy without .git. Each
# command's time and verdict is printed, then the DLL's sha256 and
# BUILDINFO.txt. The root goes on every exit; the logs stay beside it,
# with build/logs of a command that failed. A maintainer's check, not run
# by CI: it downloads a few hundred MiB and takes ten to twenty minutes.
set -euo pipefail

usage() {
  echo "usage: scripts/fresh_debian.sh RELEASE [archive | clone | plain] [MIRROR]" >&2
  exit 2
}
(($# >= 1 && $# <= 3)) || usage
release=$1
form=${2:-archive}
mirror=${3:-http://deb.debian.org/debian}
[[ $release =~ ^[a-z]+$ && $form =~ ^(archive|clone|plain)$ ]] || usage
src=$(cd "$(dirname "$0")/.." && pwd -P)
# shellcheck source=scripts/mounts.sh
source "$src/scripts/mounts.sh"
if ((EUID != 0)); then
  echo "fresh_debian: debootstrap and chroot need root" >&2
  exit 1
fi
"$src/scripts/need_packages.sh" debootstrap

work=$(mktemp -d "${TMPDIR:-/var/tmp}/brantlecove-fresh-$release.XXXXXX")
root=$work/root
mounted=()
cleanup() {
  local i
  # The last mounted first; /dev's own mounts before /dev.
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
  done
  # Only once nothing is mounted inside may the root go.
  if ! mounted_under "$root"; then
    rm -rf "$root"
  else
    echo "fresh_debian: $root still has mounts; left in place" >&2
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

seconds() { date +%s; }

echo "fresh_debian: debootstrap $release into $root (log in $work/debootstrap.log)"
start=$(seconds)
if ! debootstrap --variant=minbase "$release" "$root" "$mirror" >"$work/debootstrap.log" 2>&1; then
  tail -20 "$work/debootstrap.log"
  echo "fresh_debian: debootstrap $release failed"
  exit 1
fi
echo "fresh_debian: debootstrap took $(($(seconds) - start)) s"

# Wine needs /proc, /dev (with its pts and shm) and /sys inside. Each is
# mounted on its own, not recursively, so that unmounting touches nothing
# of the host's.
mount_in() {  # target, then mount's arguments
  local target=$root$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
}
mount_in /proc -t proc proc
mount_in /sys -t sysfs sysfs
mount_in /dev --bind /dev
mount_in /dev/pts --bind /dev/pts
mount_in /dev/shm -t tmpfs -o mode=1777 shm
cp /etc/resolv.conf "$root/etc/resolv.conf"

mkdir "$root/src"
# The tree taken as safe whoever owns it, which root's git would refuse.
git_src() { git -c safe.directory="$src" -C "$src" "$@"; }
if [[ $form != plain ]] && ! { command -v git >/dev/null && git_src rev-parse --verify -q HEAD >/dev/null; }; then
  echo "fresh_debian: no git or no commit here, so the sources go in as a plain copy"
  form=plain
fi
if [[ $form != plain ]]; then
  [[ -z $(git_src --no-optional-locks status --porcelain --untracked-files=no) ]] ||
    echo "fresh_debian: the tree has uncommitted changes, which the $form leaves out"
  echo "fresh_debian: the sources of commit $(git_src rev-parse HEAD), taken as the $form"
fi
case $form in
  archive) git_src archive HEAD | tar -x -C "$root/src" ;;
  clone) git -c safe.directory="$src" clone -q --no-local "$src" "$root/src" ;;
  plain)
    echo "fresh_debian: the sources as a plain copy, without .git"
    (cd "$src" && find . -mindepth 1 -maxdepth 1 ! -name build ! -name dist ! -name .git -exec cp -a -t "$root/src" {} +) ;;
esac
if chroot "$root" sh -c 'command -v git' >/dev/null 2>&1; then
  echo "fresh_debian: git is installed in the fresh root, which it must not be"
  exit 1
fi

failed=0
run() {  # the build.sh arguments, if any
  local name="./build.sh${1:+ $1}" log=$work/build${1:+-$1}.log status=0 start
  start=$(seconds)
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    bash -c 'cd /src && ./build.sh "$@"' build.sh "$@" </dev/null >"$log" 2>&1 || status=$?
  local took=$(($(seconds) - start))
  grep '^build: ' "$log" || true
  if ((status == 0)); then
    echo "fresh_debian: $release: $name passed in $took s (log in $log)"
  else
    tail -30 "$log"
    # The root goes on exit: keep the stages' own logs, which name the failure.
    cp -r "$root/src/build/logs" "$work/logs${1:+-$1}" 2>/dev/null || true
    echo "fresh_debian: $release: $name FAILED (status $status) after $took s (log in $log)"
    failed=1
  fi
}
run
if [[ -f $root/src/dist/brantlecove.dll ]]; then
  echo "fresh_debian: $release: sha256 $(sha256sum "$root/src/dist/brantlecove.dll" | cut -d' ' -f1)  brantlecove.dll"
  echo "fresh_debian: $release: BUILDINFO.txt:"
  sed 's/^/  /' "$root/src/dist/BUILDINFO.txt"
  cp -r "$root/src/dist" "$work/dist"
fi
run test
grep '^test: ' "$work/build-test.log" | tail -1 || true
exit "$failed"
