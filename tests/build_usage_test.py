"""build.sh refuses what it does not take, before it does anything: the
usage line on stderr and exit status 2.

usage: build_usage_test.py BUILD_SH
"""
import subprocess

import scriptcheck

USAGE = "usage: ./build.sh [test | bench | fuzz [seconds]]\n"


def main(script):
    failures = []
    for args in [["fuzz", "abc"], ["fuzz", "0"], ["fuzz", "-5"], ["fuzz", "1.5"], ["fuzz", "10", "x"],
                 ["test", "extra"], ["bench", "x"], ["bogus"], ["", "x"]]:
        p = subprocess.run([script] + args, capture_output=True, text=True, timeout=60)
        if p.returncode != 2 or p.stderr != USAGE or p.stdout:
            failures.append("%r: exit %d, stdout %r, stderr %r" % (args, p.returncode, p.stdout, p.stderr))
    scriptcheck.finish("build.sh: ", failures)


if __name__ == "__main__":
    scriptcheck.run(__doc__, main)
