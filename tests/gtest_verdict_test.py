"""gtest_verdict.py against fake GoogleTest programs, one for each way a
run can end: it must pass only the run whose report has every listed test
passed, and name the test a crash or a hang was in.

usage: gtest_verdict_test.py GTEST_VERDICT_PY
"""
import os
import subprocess
import sys
import tempfile

import scriptcheck

# A fake program: lists A.One and A.Two, runs them, and ends as MODE says.
FAKE = r'''#!/usr/bin/env python3
import json, sys, time
MODE = %r
args = sys.argv[1:]
if "--gtest_list_tests" in args:
    print("A.\n  One\n  Two")
    sys.exit(0)
report = [a.split(":", 1)[1] for a in args if a.startswith("--gtest_output=json:")][0]
def run(name, ok=True):
    print("[ RUN      ] A." + name, flush=True)
    if MODE == "crash in Two" and name == "Two":
        sys.exit(0)  # as Wine 8 may exit after a crash
    if MODE == "hang in Two" and name == "Two":
        time.sleep(60)
    print("[       OK ] A." + name + " (0 ms)", flush=True)
run("One")
run("Two")
tests = [{"name": "One", "status": "RUN", "result": "COMPLETED"},
         {"name": "Two", "status": "RUN", "result": "COMPLETED"}]
if MODE == "Two failed":
    tests[1]["failures"] = [{"failure": "x", "type": ""}]
if MODE == "Two skipped":
    tests[1]["result"] = "SKIPPED"
if MODE == "Two missing":
    tests.pop()
if MODE == "Three extra":
    tests.append({"name": "Three", "status": "RUN", "result": "COMPLETED"})
if MODE != "no report":
    with open(report, "w") as f:
        json.dump({"testsuites": [{"name": "A", "testsuite": tests}]}, f)
sys.exit(1 if MODE == "status 1" else 0)
'''

CASES = [  # mode, whether it passes, what the verdict must say
    ("all passed", True, "all 2 tests ran and passed"),
    ("crash in Two", False, "ended (status 0) inside A.Two"),
    ("hang in Two", False, "stopped after 3 s inside A.Two"),
    ("no report", False, "wrote no report; 2 of its 2 tests finished"),
    ("Two failed", False, "A.Two: failed"),
    ("Two skipped", False, "A.Two: result SKIPPED"),
    ("Two missing", False, "A.Two: not in the report"),
    ("Three extra", False, "A.Three: in the report but not listed"),
    ("status 1", False, "exited with status 1"),
]


def main(verdict):
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for mode, passes, says in CASES:
            fake = os.path.join(tmp, "fake")
            with open(fake, "w") as f:
                f.write(FAKE % mode)
            os.chmod(fake, 0o755)
            p = subprocess.run([sys.executable, os.path.abspath(verdict), "--timeout", "3", fake], capture_output=True, text=True,
                               cwd=tmp, timeout=60)
            if (p.returncode == 0) != passes or says not in p.stdout:
                failures.append("%s: exit %d, output %r; want %s and %r"
                                % (mode, p.returncode, p.stdout[-300:], "a pass" if passes else "a failure", says))
            if any(name.startswith("gtest-report.") for name in os.listdir(tmp)):
                failures.append("%s: the report's folder was left behind" % mode)
    scriptcheck.finish("gtest verdict: ", failures)


if __name__ == "__main__":
    scriptcheck.run(__doc__, main)
