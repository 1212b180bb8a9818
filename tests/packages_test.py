"""need_packages.sh against stand-ins for dpkg-query, dpkg, apt-get, apt-cache
and id on PATH, each answering as its case sets up: builds started together
take turns, apt's own lock and its lists lock are waited out, a user who is
not root gets the lines to run, the i386 architecture is added before a
package that needs it, a package the release lacks is named, the wait
setting is a whole number of seconds or refused, and the package lock's
folder must be root's alone. The script runs as a copy whose lock folder
and apt lock files are the case's own.

usage: packages_test.py NEED_PACKAGES_SH
"""
import fcntl
import os
import subprocess
import tempfile
import threading

import scriptcheck

FAKES = {
    # Installed once apt-get has written the package's marker.
    "dpkg-query": '#!/bin/sh\nfor p; do :; done\n[ -e "$FAKE_STATE/$p" ] && echo installed || echo not-installed\n',
    # The foreign architectures are those added so far.
    "dpkg": """#!/bin/sh
case $1 in
  --print-foreign-architectures) cat "$FAKE_STATE/arches" 2>/dev/null ;;
  --add-architecture) echo "dpkg $*" >>"$FAKE_STATE/log"; echo "$2" >>"$FAKE_STATE/arches" ;;
  *) exit 1 ;;
esac
""",
    "id": '#!/bin/sh\necho "${FAKE_UID:-0}"\n',
    # Every package has a candidate but those listed in FAKE_STATE/absent.
    "apt-cache": """#!/bin/sh
[ "$1" = policy ] || exit 1
if grep -qx "$2" "$FAKE_STATE/absent" 2>/dev/null; then
  printf '%s:\\n  Installed: (none)\\n  Candidate: (none)\\n' "$2"
else
  printf '%s:\\n  Installed: (none)\\n  Candidate: 1.0-1\\n' "$2"
fi
""",
    # "update" fails on the lists lock while FAKE_STATE/lists-busy counts
    # down; "install" notes whether apt's lock was free, refuses an i386
    # package before the architecture is added, and, while FAKE_STATE/hold
    # exists, lasts until FAKE_STATE/go does: a case decides when it ends.
    "apt-get": """#!/bin/sh
echo "apt-get $*" >>"$FAKE_STATE/log"
case " $* " in
  *" update "*)
    n=$(cat "$FAKE_STATE/lists-busy" 2>/dev/null || echo 0)
    if [ "$n" -gt 0 ]; then
      echo $((n - 1)) >"$FAKE_STATE/lists-busy"
      echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
      exit 100
    fi ;;
  *" install "*)
    flock -n "$FAKE_APT_LOCK" true || echo "installed while apt's lock was held" >>"$FAKE_STATE/log"
    for p; do
      case $p in
        *:i386) grep -qx i386 "$FAKE_STATE/arches" 2>/dev/null || { echo "E: Unable to locate package $p" >&2; exit 100; } ;;
      esac
    done
    while [ -e "$FAKE_STATE/hold" ] && [ ! -e "$FAKE_STATE/go" ]; do sleep 0.05; done
    for p; do case $p in -*|install) ;; *) touch "$FAKE_STATE/$p" ;; esac; done ;;
esac
""",
}

LOCK_DIR_LINE = "lock_dir=/run/brantlecove\n"
APT_LOCKS_START = "apt_locks=("


def copy_script(script, tmp):
    """need_packages.sh with its lock folder and apt's lock files in tmp."""
    with open(script) as f:
        lines = f.readlines()
    apt_lock = os.path.join(tmp, "apt-lock")
    lock_dir = os.path.join(tmp, "run", "brantlecove")
    if lines.count(LOCK_DIR_LINE) != 1 or sum(line.startswith(APT_LOCKS_START) for line in lines) != 1:
        raise SystemExit("need_packages.sh: no single %r line and %r line to point at the test's files"
                         % (LOCK_DIR_LINE.strip(), APT_LOCKS_START))
    lines = ["lock_dir=%s\n" % lock_dir if line == LOCK_DIR_LINE else
             "apt_locks=(%s)\n" % apt_lock if line.startswith(APT_LOCKS_START) else line for line in lines]
    copy = os.path.join(tmp, "need_packages.sh")
    with open(copy, "w") as f:
        f.writelines(lines)
    os.chmod(copy, 0o755)
    open(apt_lock, "w").close()
    os.mkdir(os.path.join(tmp, "run"), 0o755)
    return copy, apt_lock, lock_dir


class Case:
    """A fresh machine of fakes: no package installed, no foreign
    architecture."""

    def __init__(self, script):
        self.tmp_dir = tempfile.TemporaryDirectory()
        tmp = self.tmp_dir.name
        self.script, self.apt_lock, self.lock_dir = copy_script(script, tmp)
        bin_dir, self.state = os.path.join(tmp, "bin"), os.path.join(tmp, "state")
        os.mkdir(bin_dir)
        os.mkdir(self.state)
        for name, text in FAKES.items():
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        self.env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"], FAKE_STATE=self.state,
                        FAKE_APT_LOCK=self.apt_lock, BRANTLECOVE_LOCK_WAIT="30")

    def write(self, name, text):
        with open(os.path.join(self.state, name), "w") as f:
            f.write(text)

    def log(self):
        try:
            with open(os.path.join(self.state, "log")) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def installed(self, pkg):
        return os.path.exists(os.path.join(self.state, pkg))

    def run(self, *pkgs, **env):
        return subprocess.run([self.script] + list(pkgs), capture_output=True, text=True, timeout=60,
                              env=dict(self.env, **env))

    def close(self):
        self.tmp_dir.cleanup()


def show(p):
    return "exit %d, stdout %r, stderr %r" % (p.returncode, p.stdout, p.stderr)


class Watched:
    """The script running, its output read as it comes, so that a case
    acts on what the script has said rather than on the time. Runs that
    share `said` are heard together."""

    def __init__(self, case, said, *pkgs):
        self.proc = subprocess.Popen([case.script] + list(pkgs), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True, env=case.env)
        self.lines, self.ended, self.said = [], False, said
        self.reader = threading.Thread(target=self._read)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            with self.said:
                self.lines.append(line)
                self.said.notify_all()
        with self.said:
            self.ended = True
            self.said.notify_all()

    def finish(self):
        """Its output, errors and exit status once it has ended."""
        err = self.proc.stderr.read()
        self.proc.wait(timeout=60)
        self.reader.join()
        return "".join(self.lines), err, self.proc.returncode


def until_said(runs, line):
    """Whether one of the runs said line before all had ended; the limit
    only guards a hang."""
    said = runs[0].said
    with said:
        said.wait_for(lambda: any(line in r.lines for r in runs) or all(r.ended for r in runs), 60)
        return any(line in r.lines for r in runs)


def two_builds_at_once(case, failures):
    # The install lasts until the other build has said it waits, however
    # slowly either starts.
    case.write("hold", "")
    said = threading.Condition()
    runs = [Watched(case, said, "pkg-a") for _ in range(2)]
    wait_line = "waiting up to 30s for another build to finish installing packages\n"
    if not until_said(runs, wait_line):
        failures.append("two builds at once: neither said it waited")
    case.write("go", "")
    outs = [r.finish() for r in runs]
    installs = [o for o in outs if "installing: pkg-a" in o[0]]
    waits = [o for o in outs if wait_line in o[0]]
    if any(o[2] != 0 for o in outs) or len(installs) != 1 or len(waits) != 1 or waits[0] is installs[0]:
        failures.append("two builds at once: %r" % outs)
    if sum(" install " in line for line in case.log()) != 1:
        failures.append("two builds at once: apt-get install ran other than once: %r" % case.log())
    p = case.run("pkg-a")
    if p.returncode != 0 or p.stdout or p.stderr:
        failures.append("nothing missing: " + show(p))


def lists_lock_held(case, failures):
    case.write("lists-busy", "2")
    p = case.run("pkg-b")
    said = p.stdout.count("waiting up to 30s for another package run to release apt's lists lock")
    if p.returncode != 0 or said != 1 or not case.installed("pkg-b"):
        failures.append("held lists lock: " + show(p))


def apt_lock_held(case, failures):
    # Someone else's package run holds apt's lock until the script has said
    # it waits for it.
    wait_line = "waiting up to 30s for another package run to release apt's lock\n"
    with open(case.apt_lock) as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        run = Watched(case, threading.Condition(), "pkg-c")
        waited = until_said([run], wait_line)
        fcntl.flock(held, fcntl.LOCK_UN)
        out, err, code = run.finish()
    log = case.log()
    if code != 0 or not waited or out.count(wait_line) != 1 or not case.installed("pkg-c") \
            or any("held" in line for line in log):
        failures.append("held apt lock: exit %d, stdout %r, stderr %r, log %r" % (code, out, err, log))


def not_root(case, failures):
    p = case.run("pkg-d", "wine32:i386", FAKE_UID="1000")
    want = ("missing packages; as root run:\n  dpkg --add-architecture i386\n"
            "  apt-get update && apt-get install -y pkg-d wine32:i386\n")
    if p.returncode != 1 or p.stdout or p.stderr != want or case.log() or os.path.exists(case.lock_dir):
        failures.append("not root: %s, log %r" % (show(p), case.log()))


def needs_i386(case, failures):
    p = case.run("pkg-e", "wine32:i386")
    log = case.log()
    added = [i for i, line in enumerate(log) if line == "dpkg --add-architecture i386"]
    updates = [i for i, line in enumerate(log) if line.startswith("apt-get") and " update" in line]
    if p.returncode != 0 or not case.installed("wine32:i386") or len(added) != 1 or not updates \
            or added[0] > updates[0]:
        failures.append("i386 package: %s, log %r" % (show(p), log))
    # Once added, not again.
    p = case.run("libc6:i386")
    if p.returncode != 0 or case.log().count("dpkg --add-architecture i386") != 1:
        failures.append("i386 already added: %s, log %r" % (show(p), case.log()))


def absent_package(case, failures):
    case.write("absent", "clang-14\n")
    p = case.run("cmake", "clang-14")
    if p.returncode != 1 or len(p.stderr.splitlines()) != 1 or "has no package clang-14" not in p.stderr \
            or any(" install " in line for line in case.log()):
        failures.append("package the release lacks: %s, log %r" % (show(p), case.log()))


def wait_settings(case, failures):
    planted = os.path.join(case.state, "ran")
    for value in ["10m", "-5", "1.5", " 30", "$(touch %s)" % planted, "waited[$(touch %s)]" % planted, "0x10"]:
        p = case.run("pkg-f", BRANTLECOVE_LOCK_WAIT=value)
        if p.returncode != 2 or p.stdout or p.stderr != "need_packages.sh: BRANTLECOVE_LOCK_WAIT must be a " \
                "whole number of seconds\n" or os.path.exists(planted) or case.log():
            failures.append("BRANTLECOVE_LOCK_WAIT=%r: %s" % (value, show(p)))


def lock_folders(script, failures):
    """Each way the lock's folder may be another's: refused in one line,
    before anything is installed."""
    shapes = {
        "a link to a folder": lambda c: (os.mkdir(c.lock_dir + ".real", 0o700),
                                         os.symlink(c.lock_dir + ".real", c.lock_dir)),
        "a folder others may write": lambda c: (os.mkdir(c.lock_dir), os.chmod(c.lock_dir, 0o1777)),
        "a folder others may enter": lambda c: (os.mkdir(c.lock_dir), os.chmod(c.lock_dir, 0o755)),
        "in a folder others may write": lambda c: os.chmod(os.path.dirname(c.lock_dir), 0o1777),
        "a file": lambda c: open(c.lock_dir, "w").close(),
    }
    for shape, make in shapes.items():
        case = Case(script)
        try:
            make(case)
            p = case.run("pkg-g")
            if p.returncode != 1 or p.stdout or len(p.stderr.splitlines()) != 1 \
                    or "must be a folder that only root can use" not in p.stderr or case.log():
                failures.append("lock folder %s: %s, log %r" % (shape, show(p), case.log()))
        finally:
            case.close()
    # Made by the script itself: only its owner may enter.
    case = Case(script)
    try:
        p = case.run("pkg-h")
        mode = os.stat(case.lock_dir).st_mode & 0o777 if os.path.isdir(case.lock_dir) else None
        if p.returncode != 0 or mode != 0o700:
            failures.append("lock folder made: %s, mode %r" % (show(p), mode))
    finally:
        case.close()


def main(script):
    failures = []
    for check in [two_builds_at_once, lists_lock_held, apt_lock_held, not_root, needs_i386, absent_package,
                  wait_settings]:
        case = Case(script)
        try:
            check(case, failures)
        finally:
            case.close()
    lock_folders(script, failures)
    scriptcheck.finish("need_packages.sh: ", failures)


if __name__ == "__main__":
    scriptcheck.run(__doc__, main)
