"""What the release says made it, from every form of the sources: a clone
with and without git, a linked worktree, a git archive, a plain copy; the
one-line notes on a modified tree, an unknown commit and another toolchain;
the version and the compiler of the build folder; the zip's time; CI's runs in the checkout and in an
archive; the sources the release takes, in our tree and in another user's; and
the second build's copy of the sources: the tracked files as they are
in the tree, nothing untracked or ignored, nothing written into .git.

Without git on the machine, the forms that git makes are left out, and a
line says so.

usage: build_info_test.py SOURCE_DIR
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

import scriptcheck

NO_GIT = "#!/bin/sh\necho 'git: not installed' >&2\nexit 127\n"
DISPATCH = 'case "${1:-}" in'
UNFILLED_COMMIT = "$Format:%H$\n"
# The states of sources that git cannot check, which never claim "clean".
ARCHIVE = "not checked (a source archive)"
NO_METADATA = "not checked (no git metadata)"
TOOLCHAIN = ["debian: 12 (bookworm)", "cross compiler: gcc-x 12.2", "binutils: binutils-x 2.40",
             "MinGW-w64 runtime: mingw-x 10.0", "CMake: cmake 3.25", "Python: python3.11-minimal 3.11.2",
             "zlib: zlib1g 1.2.13"]


def git(repo, *args):
    env = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@localhost", GIT_COMMITTER_NAME="t",
               GIT_COMMITTER_EMAIL="t@localhost")
    return subprocess.run(["git", "-C", repo] + list(args), check=True, capture_output=True, text=True,
                          env=env).stdout.strip()


def tree_digest(folder):
    """Every file's path and bytes under folder, in one digest."""
    h = hashlib.sha256()
    for dirpath, dirnames, filenames in os.walk(folder):
        dirnames.sort()
        for name in sorted(filenames):
            path = os.path.join(dirpath, name)
            h.update(path.encode() + b"\0")
            if not os.path.islink(path):
                with open(path, "rb") as f:
                    h.update(f.read())
    return h.hexdigest()


class Repo:
    """A small clone with the project's build.sh, its scripts and the
    attribute that fills cmake/source-commit in an archive."""

    def __init__(self, src, tmp, name="repo"):
        self.tmp = tmp
        self.path = os.path.join(tmp, name)
        os.makedirs(os.path.join(self.path, "cmake"))
        shutil.copytree(os.path.join(src, "scripts"), os.path.join(self.path, "scripts"))
        for name in ["build.sh", ".gitattributes"]:
            shutil.copy2(os.path.join(src, name), os.path.join(self.path, name))
        # The stamped files as a commit holds them, never the project's own:
        # in an archive of the project they are filled in.
        stamped(self.path)
        with open(os.path.join(self.path, "lib.cpp"), "w") as f:
            f.write("int f() { return 1; }\n")
        with open(os.path.join(self.path, "gone.txt"), "w") as f:
            f.write("deleted in the tree\n")
        with open(os.path.join(self.path, ".gitignore"), "w") as f:
            f.write("*.key\nbuild/\ndist/\n")
        git(self.path, "init", "-q")
        git(self.path, "add", "-A")
        git(self.path, "commit", "-q", "-m", "first")
        self.commit = git(self.path, "rev-parse", "HEAD")

    def info(self, failures, name):
        return info_lines(os.path.join(self.path, "scripts", "buildinfo.sh"), self.path, os.environ["PATH"],
                          failures, name)


def stamped(folder):
    """cmake/source-commit and cmake/source-date in folder as they stand in
    a commit: the first for git archive to fill in, the second a date."""
    os.makedirs(os.path.join(folder, "cmake"), exist_ok=True)
    for name, text in [("source-commit", UNFILLED_COMMIT), ("source-date", "1797552000\n")]:
        with open(os.path.join(folder, "cmake", name), "w") as f:
            f.write(text)


def no_git_path(tmp):
    """PATH with a git first that is not there."""
    folder = os.path.join(tmp, "no-git")
    if not os.path.isdir(folder):
        os.mkdir(folder)
        with open(os.path.join(folder, "git"), "w") as f:
            f.write(NO_GIT)
        os.chmod(os.path.join(folder, "git"), 0o755)
    return folder + ":" + os.environ["PATH"]


def info_lines(script, folder, path, failures, name):
    """buildinfo.sh's commit and tree lines for folder, its toolchain
    lines checked by their keys."""
    p = subprocess.run([script, folder], capture_output=True, text=True, timeout=60, env=dict(os.environ, PATH=path))
    lines = p.stdout.splitlines()
    keys = [line.split(": ", 1)[0] for line in lines[2:]]
    if p.returncode != 0 or keys != [line.split(": ", 1)[0] for line in TOOLCHAIN]:
        failures.append("%s: exit %d, toolchain %r, stderr %r" % (name, p.returncode, keys, p.stderr))
    return lines[:2]


def made_by_hand(src, tmp, failures):
    """Each form as its files stand, made here without git, and read with
    no git on PATH: an archive's filled cmake/source-commit, a clone's
    .git with a loose ref, packed refs or a detached HEAD, a linked
    worktree's .git file, and a plain copy."""
    h = "0123456789abcdef0123456789abcdef01234567"
    not_checked = ["commit: " + h, "tree: not checked (git is not installed)"]
    archive = ["commit: " + h, "tree: " + ARCHIVE]
    nothing = ["commit: unknown", "tree: " + NO_METADATA]

    def write(path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    cases = [
        ("an archive", {"cmake/source-commit": h + "\n"}, archive),
        ("the second build's copy", {"cmake/source-commit": h + "\nuncommitted changes\n"},
         ["commit: " + h, "tree: uncommitted changes"]),
        ("a clone's loose ref", {".git/HEAD": "ref: refs/heads/main\n", ".git/refs/heads/main": h + "\n"},
         not_checked),
        ("a clone's packed refs", {".git/HEAD": "ref: refs/heads/main\n", ".git/packed-refs":
                                   "# pack-refs with: peeled fully-peeled sorted\n%s refs/heads/main\n" % h},
         not_checked),
        ("a detached HEAD", {".git/HEAD": h + "\n"}, not_checked),
        ("a linked worktree", {".git": "gitdir: ../repo/.git/worktrees/wt\n",
                               "../repo/.git/worktrees/wt/HEAD": "ref: refs/heads/wt\n",
                               "../repo/.git/worktrees/wt/commondir": "../..\n",
                               "../repo/.git/refs/heads/wt": h + "\n"}, not_checked),
        ("a plain copy", {}, nothing),
        ("a .git with a HEAD of no commit", {".git/HEAD": "ref: refs/heads/none\n"}, nothing),
    ]
    for n, (name, files, want) in enumerate(cases):
        base = os.path.join(tmp, "by-hand-%d" % n)
        folder = os.path.join(base, "src")
        shutil.copytree(os.path.join(src, "scripts"), os.path.join(folder, "scripts"))
        stamped(folder)
        for rel, text in files.items():
            write(os.path.normpath(os.path.join(folder, rel)), text)
        got = info_lines(os.path.join(folder, "scripts", "buildinfo.sh"), folder, no_git_path(tmp), failures, name)
        if got != want:
            failures.append("%s: %r" % (name, got))


def forms(repo, failures):
    """What a clone and an archive that git made give, with git and without."""
    h, tmp = repo.commit, repo.tmp
    archive = os.path.join(tmp, "archive")
    os.mkdir(archive)
    subprocess.run("git -C %s archive HEAD | tar -x -C %s" % (repo.path, archive), shell=True, check=True)
    worktree = os.path.join(tmp, "worktree")
    git(repo.path, "worktree", "add", "-q", "-b", "other", worktree)
    git(repo.path, "pack-refs", "--all")
    clean = ["commit: " + h, "tree: clean"]
    not_checked = ["commit: " + h, "tree: not checked (git is not installed)"]
    script = os.path.join(repo.path, "scripts", "buildinfo.sh")
    for name, folder, path, want in [
            ("a clean clone", repo.path, os.environ["PATH"], clean),
            ("a clean clone without git", repo.path, no_git_path(tmp), not_checked),
            ("a linked worktree without git", worktree, no_git_path(tmp), not_checked),
            ("a git archive", archive, os.environ["PATH"], ["commit: " + h, "tree: " + ARCHIVE]),
            ("a git archive without git", archive, no_git_path(tmp), ["commit: " + h, "tree: " + ARCHIVE])]:
        got = info_lines(script, folder, path, failures, name)
        if got != want:
            failures.append("%s: %r" % (name, got))

    # Changes: an untracked or ignored file is none; a changed tracked file
    # is. A stale index is not rewritten on the way.
    with open(os.path.join(repo.path, "notes.txt"), "w") as f:
        f.write("untracked\n")
    with open(os.path.join(repo.path, "id.key"), "w") as f:
        f.write("ignored\n")
    os.utime(os.path.join(repo.path, "lib.cpp"), (1, 1))
    before = tree_digest(os.path.join(repo.path, ".git"))
    got = repo.info(failures, "a clone with untracked and ignored files")
    if got != clean:
        failures.append("a clone with untracked and ignored files: %r" % got)
    if tree_digest(os.path.join(repo.path, ".git")) != before:
        failures.append("buildinfo.sh wrote into .git")
    with open(os.path.join(repo.path, "lib.cpp"), "a") as f:
        f.write("int g() { return 2; }\n")
    got = repo.info(failures, "a clone with a changed file")
    if got != ["commit: " + h, "tree: uncommitted changes"]:
        failures.append("a clone with a changed file: %r" % got)


def second_build_copy(repo, failures):
    """build.sh's copy for the second build, from the modified tree that
    forms() left: run through a copy of build.sh whose product is the
    copy alone."""
    os.remove(os.path.join(repo.path, "gone.txt"))
    with open(os.path.join(repo.path, "build.sh")) as f:
        text = f.read()
    if text.count(DISPATCH) != 1:
        failures.append("build.sh: no single line %r" % DISPATCH)
        return
    with open(os.path.join(repo.path, "build.sh"), "w") as f:
        f.write(text.replace(DISPATCH, 'product() { copy_sources "$COPY_TO"; }\nbuilt() { :; }\n' + DISPATCH))
    dest = os.path.join(repo.tmp, "second")
    before = tree_digest(os.path.join(repo.path, ".git"))
    p = subprocess.run([os.path.join(repo.path, "build.sh")], capture_output=True, text=True, timeout=60,
                       env=dict(os.environ, COPY_TO=dest))
    files = sorted(os.path.relpath(os.path.join(d, n), dest) for d, _, ns in os.walk(dest) for n in ns)
    want = sorted([".gitattributes", ".gitignore", "build.sh", "cmake/source-commit", "cmake/source-date",
                   "lib.cpp"] + ["scripts/" + n for n in os.listdir(os.path.join(repo.path, "scripts"))])
    if p.returncode != 0 or files != want:
        failures.append("second build's sources: exit %d, stderr %r, files %s" % (p.returncode, p.stderr, files))
        return
    with open(os.path.join(dest, "lib.cpp")) as f:
        if "int g()" not in f.read():
            failures.append("second build's sources: lib.cpp as committed, not as in the tree")
    with open(os.path.join(dest, "cmake", "source-commit")) as f:
        if f.read() != "%s\nuncommitted changes\n" % repo.commit:
            failures.append("second build's cmake/source-commit does not name the commit and the changes")
    if tree_digest(os.path.join(repo.path, ".git")) != before:
        failures.append("copying the second build's sources wrote into .git")


# Stand-ins for what ./build.sh's product runs but the sources it takes:
# the release's build lists the files it was given and writes their
# build information.
RELEASE_STAND_INS = """need() { :; }
native_tool() { :; }
built() { :; }
build_release() {
  (cd "$1" && find . -type f ! -path ./cmake/source-commit | sort) >"$LISTED"
  mkdir -p "$2/dist"
  "$root/scripts/buildinfo.sh" "$1" >"$2/dist/BUILDINFO.txt"
}
"""
NOBODY = 65534


def release_sources(src, tmp, failures):
    """./build.sh's release takes the tracked files only, as they are in
    the tree: an untracked split/cstring, in an include folder, stays out
    and is named on the screen, so BUILDINFO.txt's "clean" holds. As root,
    the same in a tree that another user owns, which git must read."""
    repo = Repo(src, tmp, "release-repo")
    with open(os.path.join(repo.path, "cmake", "published-toolchain"), "w") as f:
        f.write("\n".join(TOOLCHAIN) + "\n")
    os.mkdir(os.path.join(repo.path, "split"))
    with open(os.path.join(repo.path, "split", "sep.h"), "w") as f:
        f.write("#include <cstring>\n")
    git(repo.path, "add", "-A")
    git(repo.path, "commit", "-q", "-m", "published toolchain, split/")
    with open(os.path.join(repo.path, "build.sh")) as f:
        text = f.read()
    with open(os.path.join(repo.path, "build.sh"), "w") as f:
        f.write(text.replace(DISPATCH, RELEASE_STAND_INS + DISPATCH))
    git(repo.path, "commit", "-q", "-am", "stand-ins")
    commit = git(repo.path, "rev-parse", "HEAD")
    with open(os.path.join(repo.path, "split", "cstring"), "w") as f:
        f.write("#error the system's header replaced\n")
    tracked = sorted("./" + n for n in git(repo.path, "ls-files").splitlines() if n != "cmake/source-commit")
    cases = [("our tree", None, "clean")]
    if os.geteuid() == 0:
        cases.append(("another user's tree", NOBODY, "uncommitted changes"))
    else:
        print("build information: not run as root, so no tree of another user's to read; left out")
    for name, uid, state in cases:
        if uid is not None:
            with open(os.path.join(repo.path, "lib.cpp"), "a") as f:
                f.write("int h() { return 3; }\n")
            shutil.rmtree(os.path.join(repo.path, "build"), ignore_errors=True)
            shutil.rmtree(os.path.join(repo.path, "dist"), ignore_errors=True)
            subprocess.run(["chown", "-R", "%d:%d" % (uid, uid), repo.path], check=True)
        listed = os.path.join(tmp, "listed")
        env = {k: v for k, v in os.environ.items() if not k.startswith("BRANTLECOVE_SIGN")}
        p = subprocess.run([os.path.join(repo.path, "build.sh")], capture_output=True, text=True, timeout=60,
                           env=dict(env, LISTED=listed))
        try:
            with open(listed) as f:
                files = f.read().splitlines()
            with open(os.path.join(repo.path, "dist", "BUILDINFO.txt")) as f:
                info = f.read().splitlines()[:2]
        except OSError as e:
            files, info = [], [str(e)]
        note = [line for line in p.stderr.splitlines() if "untracked" in line]
        if p.returncode != 0 or files != tracked or info != ["commit: " + commit, "tree: " + state] \
                or len(note) != 1 or "split/cstring" not in note[0]:
            failures.append("the release's sources in %s: exit %d, files %s, build information %r, stderr %r"
                            % (name, p.returncode, files, info, p.stderr))


# Stands in for build.sh under .ci/run: says where it ran, what it was
# given and the commit its sources name, and fails when asked to.
CI_BUILD = """#!/bin/sh
echo "$(pwd -P) | $* | $(test -e .git && echo git || echo no-git) | $(head -1 cmake/source-commit)" >>"$CI_LOG"
exit "${CI_STATUS:-0}"
"""


def ci_forms(src, tmp, failures):
    """.ci/run in a clone: the README's test command in the checkout, then
    in a git archive of HEAD, which goes once the run ends, as it does
    when the command fails."""
    repo = Repo(src, tmp, "ci-repo")
    os.makedirs(os.path.join(repo.path, ".ci"))
    shutil.copy2(os.path.join(src, ".ci", "run"), os.path.join(repo.path, ".ci", "run"))
    with open(os.path.join(repo.path, "build.sh"), "w") as f:
        f.write(CI_BUILD)
    git(repo.path, "add", "-A")
    git(repo.path, "commit", "-q", "-m", "ci")
    head = git(repo.path, "rev-parse", "HEAD")
    for status in ["0", "3"]:
        log, scratch = os.path.join(tmp, "ci-%s.log" % status), os.path.join(tmp, "ci-tmp-" + status)
        os.mkdir(scratch)
        p = subprocess.run([os.path.join(repo.path, ".ci", "run")], capture_output=True, text=True, timeout=60,
                           env=dict(os.environ, CI_LOG=log, CI_STATUS=status, TMPDIR=scratch))
        with open(log) as f:
            runs = [line.split(" | ") for line in f.read().splitlines()]
        checkout = [os.path.realpath(repo.path), "test", "git", "$Format:%H$"]
        archive = runs[1][:1] + ["test", "no-git", head] if len(runs) == 2 else None
        want = [checkout, archive] if status == "0" else [checkout]
        if (p.returncode == 0) != (status == "0") or runs != want or os.listdir(scratch) \
                or (archive and not archive[0].startswith(os.path.realpath(scratch) + "/")):
            failures.append(".ci/run with build.sh exiting %s: exit %d, runs %r, left in TMPDIR %r, stderr %r"
                            % (status, p.returncode, runs, os.listdir(scratch), p.stderr))


# A compiler driver that names, as its compiler proper and its linker, the
# files the case gives.
FAKE_CXX = """#!/bin/sh
case $1 in
  -print-prog-name=cc1plus) echo "$FAKE_CC1PLUS" ;;
  -print-prog-name=ld) echo "$FAKE_LD" ;;
  *) exit 1 ;;
esac
"""


def owner(path):
    """The Debian package that installed path, as dpkg names it (under
    /usr or, merged, without it), or None."""
    if not shutil.which("dpkg"):
        return None
    real = os.path.realpath(path)
    for name in [real, real[len("/usr"):] if real.startswith("/usr/") else None]:
        p = subprocess.run(["dpkg", "-S", name], capture_output=True, text=True) if name else None
        if p and p.returncode == 0:
            return p.stdout.split(":")[0].split(",")[0]
    return None


def build_folder(src, tmp, failures):
    """The version and the compiler that CMake configured in the build
    folder, which it names there, never another driver on PATH by the
    usual name; with no folder, no version and no compiler."""
    folder = os.path.join(tmp, "versioned")
    shutil.copytree(os.path.join(src, "scripts"), os.path.join(folder, "scripts"))
    build, bin_dir = os.path.join(tmp, "versioned-build"), os.path.join(tmp, "versioned-bin")
    os.makedirs(build)
    os.makedirs(bin_dir)
    for name in ["the-configured-g++", "i686-w64-mingw32-g++"]:
        with open(os.path.join(bin_dir, name), "w") as f:
            f.write(FAKE_CXX)
        os.chmod(os.path.join(bin_dir, name), 0o755)
    with open(os.path.join(build, "version.txt"), "w") as f:
        f.write("2.3.4-dev\n")
    with open(os.path.join(build, "compiler.txt"), "w") as f:
        f.write(os.path.join(bin_dir, "the-configured-g++") + "\n")
    sh, env_program = shutil.which("sh"), shutil.which("env")
    # The driver on PATH by the usual name answers with other files.
    path_cxx = os.path.join(bin_dir, "i686-w64-mingw32-g++")
    with open(path_cxx, "w") as f:
        f.write("#!/bin/sh\necho %s\n" % sys.executable)
    script = os.path.join(folder, "scripts", "buildinfo.sh")
    compilers = [owner(sh), owner(env_program)]
    for args, want in [([build], ["version: 2.3.4-dev", "commit: unknown"]), ([], ["commit: unknown"])]:
        p = subprocess.run([script, folder] + args, capture_output=True, text=True, timeout=60,
                           env=dict(os.environ, PATH=bin_dir + ":" + no_git_path(tmp), FAKE_CC1PLUS=sh,
                                    FAKE_LD=env_program))
        lines = p.stdout.splitlines()
        tools = [line for line in lines if line.startswith(("cross compiler: ", "binutils: "))]
        if args:
            want_tools = ["cross compiler: %s " % compilers[0], "binutils: %s " % compilers[1]]
        else:
            want_tools = ["cross compiler: unknown (no build folder)", "binutils: unknown (no build folder)"]
        if None in compilers:
            want_tools = [t.split(": ")[0] for t in want_tools]  # no dpkg here: the keys alone
        if p.returncode != 0 or lines[:len(want)] != want or sum(line.startswith("version: ") for line in lines) \
                != len(args) or len(tools) != 2 or any(not t.startswith(w) for t, w in zip(tools, want_tools)):
            failures.append("build information with build folder %r: exit %d, %r, stderr %r"
                            % (args, p.returncode, lines, p.stderr))


def zip_times(src, tmp, failures):
    """The zip's time as release.py works it out for build.sh, sign.sh and
    itself: cmake/source-date, which every form of the sources carries;
    SOURCE_DATE_EPOCH in its place, said in one line; a fixed date where
    the file holds none, said in one line."""
    folder = os.path.join(tmp, "times")
    os.makedirs(os.path.join(folder, "cmake"))
    cases = [("1797552000\n", None, 0, "1797552000", None),
             (None, None, 0, "1767225600", "cmake/source-date holds no time"),
             ("$Format:%ct$\n", None, 0, "1767225600", "cmake/source-date holds no time"),
             ("1797552000\n", "1700000000", 0, "1700000000", "SOURCE_DATE_EPOCH"),
             ("1797552000\n", "1; touch planted", 1, "", "not a time in seconds")]
    for stamp, epoch, want_rc, want_out, want_err in cases:
        date_file = os.path.join(folder, "cmake", "source-date")
        if os.path.exists(date_file):
            os.remove(date_file)
        if stamp is not None:
            with open(date_file, "w") as f:
                f.write(stamp)
        env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        if epoch is not None:
            env["SOURCE_DATE_EPOCH"] = epoch
        p = subprocess.run([os.path.join(src, "scripts", "python"), os.path.join(src, "scripts", "release.py"),
                            "--source-date", folder], capture_output=True, text=True, timeout=60, env=env, cwd=folder)
        err = p.stderr.splitlines()
        if p.returncode != want_rc or p.stdout.strip() != want_out or len(err) != (1 if want_err else 0) \
                or (want_err and want_err not in err[0]) or os.path.exists(os.path.join(folder, "planted")):
            failures.append("zip time from source-date %r, SOURCE_DATE_EPOCH %r: exit %d, stdout %r, stderr %r"
                            % (stamp, epoch, p.returncode, p.stdout, p.stderr))


def notes(src, tmp, failures):
    published = os.path.join(tmp, "published")
    with open(published, "w") as f:
        f.write("\n".join(TOOLCHAIN) + "\n")

    def note(commit_tree, toolchain):
        info = os.path.join(tmp, "BUILDINFO.txt")
        with open(info, "w") as f:
            f.write("\n".join(commit_tree + toolchain) + "\n")
        p = subprocess.run([os.path.join(src, "scripts", "buildinfo.sh"), "--notes", info, published],
                           capture_output=True, text=True, timeout=60)
        return p.returncode, p.stdout.splitlines()

    clean = ["commit: " + "a" * 40, "tree: clean"]
    gcc14 = [line.replace("gcc-x 12.2", "gcc-x 14.2") for line in TOOLCHAIN]
    python = [line.replace("3.11.2", "3.11.4") for line in TOOLCHAIN]
    cases = [
        ("the release", clean, TOOLCHAIN, []),
        ("a modified tree", ["commit: " + "a" * 40, "tree: uncommitted changes"], TOOLCHAIN,
         ["uncommitted changes", "modified"]),
        ("a plain copy", ["commit: unknown", "tree: " + NO_METADATA], TOOLCHAIN,
         ["not checked (no git metadata)", "would not show"]),
        ("an archive", ["commit: " + "a" * 40, "tree: " + ARCHIVE], TOOLCHAIN,
         ["not checked (a source archive)", "would not show", "a" * 40]),
        ("another cross compiler", clean, gcc14, ["the DLL's too", "cross compiler: gcc-x 14.2"]),
        ("another Python", clean, python, ["the DLL and the try tool may not", "Python: python3.11-minimal 3.11.4"]),
    ]
    for name, commit_tree, toolchain, words in cases:
        rc, lines = note(commit_tree, toolchain)
        if rc != 0 or len(lines) != (1 if words else 0) or any(w not in lines[0] for w in words):
            failures.append("notes for %s: exit %d, %r" % (name, rc, lines))


def main(src):
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        made_by_hand(src, tmp, failures)
        notes(src, tmp, failures)
        build_folder(src, tmp, failures)
        zip_times(src, tmp, failures)
        # A fresh machine may have no git; what git makes is then not
        # there to read.
        if shutil.which("git"):
            repo = Repo(src, tmp)
            forms(repo, failures)
            second_build_copy(repo, failures)
            ci_forms(src, tmp, failures)
            release_sources(src, tmp, failures)
        else:
            print("build information: git is not installed, so the clones and archives git makes are left out")
    scriptcheck.finish("build information: ", failures)


if __name__ == "__main__":
    scriptcheck.run(__doc__, main)
