"""./build.sh test ends with exactly one verdict line, whichever stage fails,
and with one line when all pass. Each stage is made to fail in turn by the
script's dry mode (BRANTLECOVE_DRY_STAGES), in which the other stages pass
at once.

usage: build_verdict_test.py BUILD_SH
"""
import os
import subprocess

import scriptcheck

STAGES = ["release", "native tests", "fuzzing", "Windows tests under Wine"]


def main(script):
    failures = []
    for failing in STAGES + ["none"]:
        env = dict(os.environ, BRANTLECOVE_DRY_STAGES=failing)
        p = subprocess.run([script, "test"], capture_output=True, text=True, timeout=60, env=env)
        verdicts = [line for line in p.stdout.splitlines() if line.startswith("test: ")]
        want_rc = 0 if failing == "none" else 1
        want = "test: all passed: " if failing == "none" else "test: FAILED in stage: %s" % failing
        ok = p.returncode == want_rc and len(verdicts) == 1 and verdicts[0].startswith(want)
        if failing != "none":
            ok = ok and verdicts[0] == want
        if not ok:
            failures.append("stage %r failing: exit %d, verdict lines %r" % (failing, p.returncode, verdicts))
    scriptcheck.finish("build.sh: ", failures)


if __name__ == "__main__":
    scriptcheck.run(__doc__, main)
