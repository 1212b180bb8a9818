"""build.sh refuses what it does not take, before it does anything: the
usage line on stderr and exit status 2. Asked for help (help, -h, --help)
it describes each command on stdout and exits 0. A build/ that another
user's run left (root's, say) gets one line naming it, before anything
runs, from every command that builds.

usage: build_usage_test.py BUILD_SH
"""
import os
import re
import shutil
import subprocess
import tempfile

import scriptcheck

USAGE = "usage: ./build.sh [test [--from STAGE | --only STAGE] | bench [--quick] | fuzz [seconds] | help]\n"
# Each command, and then at least two spaces and its description.
COMMANDS = ["./build.sh", "./build.sh test", "./build.sh test --from STAGE", "./build.sh test --only STAGE",
            "./build.sh bench", "./build.sh bench --quick", "./build.sh fuzz [seconds]", "./build.sh help"]
NOBODY = 65534


def refusals(script, failures):
    for args in [["fuzz", "abc"], ["fuzz", "0"], ["fuzz", "-5"], ["fuzz", "1.5"], ["fuzz", "10", "x"],
                 ["test", "extra"], ["test", "--from"], ["test", "--only", "bogus"], ["test", "--from", "Wine"],
                 ["test", "--after", "wine"], ["test", "wine"], ["test", "--only", "wine", "x"],
                 ["test", "--from", "native", "--only", "fuzz"], ["bench", "x"], ["bench", "--quick", "x"], ["bench", "--fast"], ["bogus"], ["", "x"], ["help", "x"], ["--help", "test"]]:
        p = subprocess.run([script] + args, capture_output=True, text=True, timeout=60)
        if p.returncode != 2 or p.stderr != USAGE or p.stdout:
            failures.append("%r: exit %d, stdout %r, stderr %r" % (args, p.returncode, p.stdout, p.stderr))


def help_text(script, failures):
    for arg in ["help", "-h", "--help"]:
        p = subprocess.run([script, arg], capture_output=True, text=True, timeout=60)
        lines = p.stdout.splitlines()
        described = [c for c in COMMANDS if any(re.match(r"  %s {2,}\S" % re.escape(c), line) for line in lines)]
        if p.returncode != 0 or p.stderr or not lines or lines[0] != USAGE.strip() or described != COMMANDS:
            failures.append("%s: exit %d, commands described %r, stderr %r" % (arg, p.returncode, described, p.stderr))


def others_build(script, failures):
    """A copy of build.sh and its scripts in a folder whose build/ is ours
    (root's), run as another user."""
    if os.geteuid() != 0:
        print("build.sh: not run as root, so no build/ of another user's can be made here; left out")
        return
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o755)
        src = os.path.dirname(os.path.abspath(script))
        shutil.copy2(script, os.path.join(tmp, "build.sh"))
        shutil.copytree(os.path.join(src, "scripts"), os.path.join(tmp, "scripts"))
        os.makedirs(os.path.join(tmp, "build", "native"))
        with open(os.path.join(tmp, "build", "native", "CMakeCache.txt"), "w") as f:
            f.write("# root's\n")
        for args in [[], ["test"], ["bench"], ["fuzz", "5"]]:
            p = subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups",
                                os.path.join(tmp, "build.sh")] + args, capture_output=True, text=True, timeout=60,
                               cwd=tmp)
            err = p.stderr.splitlines()
            if p.returncode != 1 or p.stdout or len(err) != 1 or not err[0].startswith("build: build") \
                    or "belongs to root, not to you" not in err[0]:
                failures.append("another user's build/, %r: exit %d, stdout %r, stderr %r"
                                % (args, p.returncode, p.stdout, p.stderr))


def main(script):
    failures = []
    refusals(script, failures)
    help_text(script, failures)
    others_build(script, failures)
    scriptcheck.finish("build.sh: ", failures)


if __name__ == "__main__":
    scriptcheck.run(__doc__, main)
