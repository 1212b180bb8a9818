"""gtest_verdict.py against fake GoogleTest programs, one for each way a
run can end: it must pass only the run whose report has every listed test
passed, name the test a crash or a hang was in, and still give the other
tests' verdicts.

usage: gtest_verdict_test.py GTEST_VERDICT_PY
"""
import os
import subprocess
import sys
import tempfile

import scriptcheck

# A fake program: lists A.One, A.Two and A.Three, runs those its negative
# --gtest_filter leaves, and ends as MODE says. It sets the runner's clock
# ("@clock SECONDS"): a hang moves it far past any limit, then waits to be
# stopped, and a slow test moves it 4 s; nothing waits on the machine's speed.
FAKE = r'''#!/usr/bin/env python3
import json, sys, time
MODE = %r
clock = 0
def advance(seconds):
    global clock
    clock += seconds
    print("@clock %%d" %% clock, flush=True)
def hang():
    advance(1000)
    time.sleep(60)
args = sys.argv[1:]
if "--gtest_list_tests" in args:
    print("A.\n  One\n  Two\n  Three")
    sys.exit(0)
report = [a.split(":", 1)[1] for a in args if a.startswith("--gtest_output=json:")][0]
left_out = [a.split("=-", 1)[1].split(":") for a in args if a.startswith("--gtest_filter=-")]
names = [n for n in ("One", "Two", "Three") if not left_out or "A." + n not in left_out[0]]
if MODE == "hang at the start":
    hang()
def run(name):
    print("[ RUN      ] A." + name, flush=True)
    if MODE.startswith("crash in Two") and name == "Two":
        sys.exit(0)  # as Wine 8 may exit after a crash
    if MODE.startswith("hang in Two") and name == "Two" or MODE == "hang in Two and Three" and name == "Three":
        hang()
    if MODE == "slow":
        advance(4)
    print("[       OK ] A." + name + " (0 ms)", flush=True)
for name in names:
    run(name)
tests = [{"name": n, "status": "RUN", "result": "COMPLETED"} for n in names]
if MODE.endswith("Three failed") and "Three" in names:
    tests[names.index("Three")]["failures"] = [{"failure": "x", "type": ""}]
if MODE == "Two skipped":
    tests[1]["result"] = "SKIPPED"
if MODE == "Two missing":
    tests.pop(1)
if MODE == "Four extra":
    tests.append({"name": "Four", "status": "RUN", "result": "COMPLETED"})
if MODE != "no report":
    with open(report, "w") as f:
        json.dump({"testsuites": [{"name": "A", "testsuite": tests}]}, f)
sys.exit(1 if MODE == "status 1" else 0)
'''

# mode, whether it passes, what the verdict must say, what it must not
# say; each test's limit is 3 s unless the mode is in SLOW
CASES = [
    ("all passed", True, ["all 3 tests ran and passed"], ["again"]),
    ("slow", True, ["all 3 tests ran and passed"], ["again"]),
    ("crash in Two", False, ["ended (status 0) inside A.Two", "again without A.Two"], ["A.One:", "A.Three:"]),
    # The tests after the one that hung or died still give their verdicts.
    ("crash in Two, Three failed", False,
     ["ended (status 0) inside A.Two", "A.Three: failed", "FAILED; 1 of its 3 tests passed"], ["A.One:"]),
    ("hang in Two", False, ["stopped after 3 s inside A.Two", "again without A.Two", "FAILED; 2 of its 3 tests passed"],
     ["A.One:", "A.Three:"]),
    ("hang in Two, Three failed", False, ["stopped after 3 s inside A.Two", "A.Three: failed"], ["A.One:"]),
    ("hang in Two and Three", False, ["stopped after 3 s inside A.Two", "stopped after 3 s inside A.Three"],
     ["A.One:"]),
    ("hang at the start", False, ["stopped after 3 s inside no test", "wrote no report; 0 of its 3"], ["again"]),
    ("no report", False, ["wrote no report; 3 of its 3 tests finished"], []),
    ("Two skipped", False, ["A.Two: result SKIPPED"], []),
    ("Two missing", False, ["A.Two: not in the report"], []),
    ("Four extra", False, ["A.Four: in the report but not listed"], []),
    ("status 1", False, ["exited with status 1"], []),
]


# The limit is each test's: three tests of 4 s each pass a limit of 10 s.
SLOW = {"slow": 10}


def main(verdict):
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for mode, passes, says, never in CASES:
            fake = os.path.join(tmp, "fake")
            with open(fake, "w") as f:
                f.write(FAKE % mode)
            os.chmod(fake, 0o755)
            limit = str(SLOW.get(mode, 3))
            p = subprocess.run([sys.executable, os.path.abspath(verdict), "--timeout", limit, "--clock-from-output", fake],
                               capture_output=True, text=True, cwd=tmp, timeout=120)
            wrong = [s for s in says if s not in p.stdout] + [s for s in never if s in p.stdout]
            if (p.returncode == 0) != passes or wrong:
                failures.append("%s: exit %d, output %r; want %s, %r in it and %r not"
                                % (mode, p.returncode, p.stdout[-400:], "a pass" if passes else "a failure", says, never))
            if any(name.startswith("gtest-report.") for name in os.listdir(tmp)):
                failures.append("%s: the report's folder was left behind" % mode)
    scriptcheck.finish("gtest verdict: ", failures)


if __name__ == "__main__":
    scriptcheck.run(__doc__, main)
