"""Runs a GoogleTest program and passes it only on its own report: every
test it lists must have run and passed. Its exit status alone proves
nothing: under Wine 8, once any thread of a process has ended, a process
that an unhandled exception kills exits with status 0. A program that dies
or hangs is named with the test it was in.

usage: gtest_verdict.py [--wine WINE] [--timeout SECONDS] PROGRAM [ARGS...]
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

RUN = re.compile(r"^\[ RUN      \] (\S+)")
DONE = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+)")


def listed_tests(cmd):
    """The program's tests, by --gtest_list_tests: Suite. lines, each
    followed by its indented test names."""
    p = subprocess.run(cmd + ["--gtest_list_tests"], capture_output=True, timeout=120)
    names, suite = [], None
    for line in p.stdout.decode("utf-8", "replace").splitlines():
        line = line.rstrip("\r")
        if not line.strip() or line.startswith("Running main()"):
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        elif suite:
            names.append(suite + line.split("#")[0].strip())
    return p.returncode, names


def run_streaming(cmd, timeout):
    """Runs cmd, echoing its output line by line; returns its status (None
    when it was stopped at the time limit), the test it was in at the end
    or None, and how many tests it finished."""
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    state = {"in": None, "done": 0}

    def read():
        for raw in p.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            print(line, flush=True)
            m = RUN.match(line)
            if m:
                state["in"] = m.group(1)
            m = DONE.match(line)
            if m and m.group(2) == state["in"]:
                state["in"] = None
                state["done"] += 1

    reader = threading.Thread(target=read)
    reader.start()
    try:
        status = p.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
        status = None
    reader.join(timeout=10)
    return status, state["in"], state["done"]


def reported_tests(path):
    """Each test of the report: its name, and why it does not count as
    passed, or None."""
    with open(path, encoding="utf-8") as f:
        report = json.load(f)
    tests = {}
    for suite in report.get("testsuites", []):
        for test in suite.get("testsuite", []):
            name = suite["name"] + "." + test["name"]
            why = None
            if test.get("status") != "RUN":
                why = "did not run"
            elif test.get("result") != "COMPLETED":
                why = "result " + str(test.get("result"))
            elif test.get("failures"):
                why = "failed"
            tests[name] = why
    return tests


def verdict(wine, timeout, program_args):
    cmd = ([wine] if wine else []) + program_args
    problems = []
    status, listed = listed_tests(cmd)
    if status != 0 or not listed:
        return ["--gtest_list_tests gave status %s and %d tests" % (status, len(listed))], 0
    # The report goes beside the program's working folder, by a relative
    # path, which Windows programs under Wine read as well.
    folder = tempfile.mkdtemp(prefix="gtest-report.", dir=".")
    report = os.path.join(folder, "report.json")
    try:
        status, inside, done = run_streaming(cmd + ["--gtest_output=json:" + report], timeout)
        if status is None:
            problems.append("stopped after %d s inside %s" % (timeout, inside or "no test"))
        elif inside is not None:
            problems.append("the program ended (status %d) inside %s" % (status, inside))
        elif status != 0:
            problems.append("the program exited with status %d" % status)
        if not os.path.exists(report):
            problems.append("the program wrote no report; %d of its %d tests finished" % (done, len(listed)))
            return problems, len(listed)
        tests = reported_tests(report)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for name in listed:
        if name not in tests:
            problems.append("%s: not in the report" % name)
        elif tests[name] is not None:
            problems.append("%s: %s" % (name, tests[name]))
    for name in tests:
        if name not in listed:
            problems.append("%s: in the report but not listed" % name)
    return problems, len(listed)


def main():
    args = sys.argv[1:]
    wine, timeout = None, 600
    while args and args[0] in ("--wine", "--timeout"):
        if len(args) < 2:
            sys.exit(__doc__.strip().splitlines()[-1])
        if args[0] == "--wine":
            wine = args[1]
        else:
            timeout = int(args[1])
        args = args[2:]
    if not args:
        sys.exit(__doc__.strip().splitlines()[-1])
    problems, count = verdict(wine, timeout, args)
    name = os.path.basename(args[0])
    for problem in problems:
        print("gtest verdict: %s: %s" % (name, problem))
    if problems:
        print("gtest verdict: %s: FAILED" % name)
        sys.exit(1)
    print("gtest verdict: %s: all %d tests ran and passed" % (name, count))


if __name__ == "__main__":
    main()
