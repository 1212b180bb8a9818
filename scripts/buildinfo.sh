#!/usr/bin/env bash
# buildinfo.sh SOURCE_DIR [BUILD_DIR]          prints what a release built from SOURCE_DIR is made of
# buildinfo.sh --notes BUILDINFO PUBLISHED     says what keeps that build from the published release
#
# The version that CMake configured in BUILD_DIR, when given, the commit
# and the tree's state, then the Debian release and the exact versions of
# the packages whose programs write the release's bytes: the compiler is
# the one CMake found for BUILD_DIR, whichever another name on PATH means. The
# lines from "debian:" on are the toolchain, which --notes compares with
# the one the published sums were made with. Nothing here reads the clock
# or the folder's path, so two builds of the same sources on one machine
# print the same.
set -euo pipefail

# One line each for what keeps a build from being the commit's release as
# published: changes in the tree, a commit or state it cannot name, a
# toolchain other than the published one.
notes() {  # BUILDINFO.txt, published toolchain
  local info=$1 tree line others=()
  tree=$(sed -n 's/^tree: //p' "$info")
  case $tree in
    clean) ;;
    "uncommitted changes")
      echo "build: the tree has uncommitted changes; dist/ is marked as modified (BUILDINFO.txt, the zip's name) and is not the commit's release" ;;
    "not checked ("*)
      echo "build: the sources' state is not checked (${tree#not checked (}: a change made to them would not show; commit $(sed -n 's/^commit: //p' "$info"); BUILDINFO.txt says \"tree: not checked\", unlike the release's" ;;
    *) echo "build: tree $tree, commit $(sed -n 's/^commit: //p' "$info"); BUILDINFO.txt, and so the zip, say so, unlike the release's" ;;
  esac
  while IFS= read -r line; do
    grep -qxF "$line" "$info" || others+=("$(grep -F "${line%%: *}: " "$info" | head -1 || echo "${line%%: *}: none")")
  done <"$2"
  if ((${#others[@]})); then
    # BUILDINFO.txt names the versions, so it and the zip always differ;
    # the binaries differ with another compiler, linker or runtime.
    local which="BUILDINFO.txt and the zip holding it will differ from the published ones, the DLL and the try tool may not" IFS=";"
    [[ ${others[*]} != *"cross compiler: "* && ${others[*]} != *"binutils: "* && ${others[*]} != *"MinGW-w64 runtime: "* ]] ||
      which="its bytes will differ from the published ones, the DLL's too"
    echo "build: this toolchain is not the one the published sums were made with ($2), so $which: here${others[*]/#/ }"
  fi
}

if [[ ${1:-} == --notes ]]; then
  (($# == 3)) || { echo "usage: buildinfo.sh --notes BUILDINFO PUBLISHED" >&2; exit 2; }
  notes "$2" "$3"
  exit 0
fi
(($# == 1 || $# == 2)) || { echo "usage: buildinfo.sh SOURCE_DIR [BUILD_DIR]" >&2; exit 2; }
src=$(cd "$1" && pwd -P)
version="" cxx=""
if (($# == 2)); then
  version=$(cat "$2/version.txt")
  cxx=$(cat "$2/compiler.txt")
fi
python=$("$(dirname "$0")/python" -c 'import sys; print(sys.executable)')

# The package that installed FILE, with its version; "unknown" where dpkg
# knows no owner (a compiler built by hand, say).
package_of() {
  local file pkg
  file=$(readlink -f "$1" 2>/dev/null) || { echo unknown; return; }
  # Merged /usr: dpkg may know the file under /bin rather than /usr/bin.
  pkg=$(dpkg -S "$file" 2>/dev/null || dpkg -S "${file#/usr}" 2>/dev/null || true)
  pkg=${pkg%%: *}
  pkg=${pkg%%,*}
  if [[ -z $pkg ]]; then
    echo unknown
    return
  fi
  echo "$pkg $(dpkg-query -W -f='${Version}' "$pkg" 2>/dev/null)"
}

# The commit's hash read from a .git folder without git: HEAD, then the
# loose ref it names, then packed-refs. A linked worktree's .git is a file
# naming its own folder, whose refs live in the common folder.
commit_from_dot_git() {
  local gitdir=$src/.git common head ref hash
  if [[ -f $gitdir ]]; then
    gitdir=$(sed -n 's/^gitdir: //p' "$gitdir")
    [[ $gitdir == /* ]] || gitdir=$src/$gitdir
  fi
  [[ -f $gitdir/HEAD ]] || return 1
  common=$gitdir
  [[ -f $gitdir/commondir ]] && common=$gitdir/$(cat "$gitdir/commondir")
  head=$(cat "$gitdir/HEAD")
  if [[ $head != "ref: "* ]]; then
    hash=$head
  else
    ref=${head#ref: }
    if [[ -f $gitdir/$ref ]]; then
      hash=$(cat "$gitdir/$ref")
    elif [[ -f $common/$ref ]]; then
      hash=$(cat "$common/$ref")
    else
      hash=$(awk -v ref="$ref" '$2 == ref { print $1 }' "$common/packed-refs" 2>/dev/null || true)
    fi
  fi
  [[ $hash =~ ^[0-9a-f]{40}$ ]] || return 1
  echo "$hash"
}

# cmake/source-commit holds the commit in a git archive (export-subst) and
# in build.sh's copies of a tree, which add the tree's state. Only git,
# reading a work tree, can say that the sources are the commit's: any
# other form may have been edited since, and says that it is not checked.
commit=unknown tree="not checked (no git metadata)"
recorded=$(sed -n 1p "$src/cmake/source-commit" 2>/dev/null || true)
# git takes the tree as safe whoever owns it, or it would refuse root
# another user's checkout ("dubious ownership"): building the tree runs its
# own scripts anyway.
git_src() { git -c safe.directory="$src" -C "$src" "$@"; }
if [[ $(git_src rev-parse --show-toplevel 2>/dev/null) == "$src" ]]; then
  commit=$(git_src rev-parse HEAD)
  # Without optional locks git status leaves the index as it is.
  if [[ -z $(git_src --no-optional-locks status --porcelain --untracked-files=no) ]]; then
    tree=clean
  else
    tree="uncommitted changes"
  fi
elif [[ $recorded =~ ^[0-9a-f]{40}$ ]]; then
  commit=$recorded
  tree=$(sed -n 2p "$src/cmake/source-commit")
  tree=${tree:-"not checked (a source archive)"}
elif commit=$(commit_from_dot_git); then
  if git --version >/dev/null 2>&1; then
    tree="not checked (git cannot read the tree)"
  else
    tree="not checked (git is not installed)"
  fi
else
  commit=unknown
fi

[[ -z $version ]] || echo "version: $version"
echo "commit: $commit"
echo "tree: $tree"
# shellcheck disable=SC1091
debian=$(. /etc/os-release 2>/dev/null && echo "${VERSION_ID:-?} (${VERSION_CODENAME:-?})")
echo "debian: $debian"
if [[ -n $cxx ]]; then
  # The compiler proper and the linker that this driver runs.
  echo "cross compiler: $(package_of "$("$cxx" -print-prog-name=cc1plus 2>/dev/null || echo "$cxx")")"
  echo "binutils: $(package_of "$("$cxx" -print-prog-name=ld 2>/dev/null || echo ld)")"
else
  echo "cross compiler: unknown (no build folder)"
  echo "binutils: unknown (no build folder)"
fi
echo "MinGW-w64 runtime: $(package_of /usr/i686-w64-mingw32/lib/libmsvcrt.a)"
echo "CMake: $(package_of "$(command -v cmake || echo cmake)")"
echo "Python: $(package_of "$python")"
# The zip's deflated bytes are zlib's, which Debian's Python links.
zlib_so=$( (ldd "$python" 2>/dev/null || true) | sed -n 's/.*libz\.so[^ ]* => \([^ ]*\).*/\1/p')
echo "zlib: $(package_of "${zlib_so:-libz.so.1}")"
