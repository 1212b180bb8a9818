"""Runs a GoogleTest program and passes it only on its own report: every
test it lists must have run and passed. Its exit status alone proves
nothing: under Wine 8, once any thread of a process has ended, a process
that an unhandled exception kills exits with status 0. A program that dies
or hangs is named with the test it was in.

Each test has its own time limit, SECONDS (as have the program's start and
end): a test that hangs is stopped at it, and one that hangs or kills the
program is left out of a second run of the tests, so that the others still
give their verdicts. A program that passes runs once.

With --clock-from-output the limit is counted on the program's own
clock, lines "@clock SECONDS", not the machine's: its tests set the time,
so that they pass or fail alike on a fast machine and a busy one.

usage: gtest_verdict.py [--wine WINE] [--timeout SECONDS] [--clock-from-output] PROGRAM [ARGS...]
"""
import json
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

RUN = re.compile(r"^\[ RUN      \] (\S+)")
DONE = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+)")
CLOCK = re.compile(r"^@clock (\d+)$")
CLOCK_FROM_OUTPUT = False  # set by --clock-from-output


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


def run_streaming(cmd, limit):
    """Runs cmd, echoing its output line by line, and stops it when one
    test, or its start or end outside any test, takes more than limit
    seconds; returns its status (None when it was stopped), the test it
    was in at the end or None, and how many tests it finished."""
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    state = {"in": None, "done": 0, "clock": 0, "since": 0, "stopped": False}
    # Each test that starts or ends is news; the end of the output, None.
    news = queue.Queue()

    def stop():
        if not state["stopped"]:
            state["stopped"] = True
            os.killpg(p.pid, signal.SIGKILL)

    def read():
        for raw in p.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            m = CLOCK.match(line) if CLOCK_FROM_OUTPUT else None
            if m:
                # The injected clock moves only in the output's order, so a
                # test's start is never read after a later time.
                state["clock"] = int(m.group(1))
                if state["clock"] - state["since"] > limit:
                    stop()
                continue
            print(line, flush=True)
            m = RUN.match(line)
            if m:
                state["in"] = m.group(1)
            else:
                m = DONE.match(line)
                if not (m and m.group(2) == state["in"]):
                    continue
                state["in"] = None
                state["done"] += 1
            state["since"] = state["clock"]
            news.put(line)
        news.put(None)

    reader = threading.Thread(target=read)
    reader.start()
    # On the machine's clock, a limit with no news is a hang: only a
    # timeout, never a time read. On the program's own clock the reader
    # stops it.
    wait = None if CLOCK_FROM_OUTPUT else limit
    try:
        while news.get(timeout=wait) is not None:
            pass
        status = p.wait(timeout=wait)
    except (queue.Empty, subprocess.TimeoutExpired):
        stop()
        status = p.wait()
    reader.join(timeout=10)
    if state["stopped"]:
        status = None
    return status, state["in"], state["done"]


def run_once(cmd, tests, left_out, limit, problems):
    """One run of the program's tests but those left out (tests: the
    others), which adds what went wrong to problems; the report's tests,
    or None when it wrote none, and the test the program hung or died in,
    if any."""
    # The report goes beside the program's working folder, by a relative
    # path, which Windows programs under Wine read as well.
    folder = tempfile.mkdtemp(prefix="gtest-report.", dir=".")
    report = os.path.join(folder, "report.json")
    try:
        args = ["--gtest_output=json:" + report] + (["--gtest_filter=-" + ":".join(left_out)] if left_out else [])
        status, inside, done = run_streaming(cmd + args, limit)
        if status is None:
            problems.append("stopped after %d s inside %s" % (limit, inside or "no test"))
        elif inside is not None:
            problems.append("the program ended (status %d) inside %s" % (status, inside))
        elif status != 0:
            problems.append("the program exited with status %d" % status)
        if inside is not None:
            return None, inside
        if not os.path.exists(report):
            problems.append("the program wrote no report; %d of its %d tests finished" % (done, len(tests)))
            return None, None
        return reported_tests(report), None
    finally:
        shutil.rmtree(folder, ignore_errors=True)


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


def verdict(wine, limit, program_args):
    """What went wrong, how many tests the program lists, and how many of
    them passed."""
    cmd = ([wine] if wine else []) + program_args
    problems = []
    status, listed = listed_tests(cmd)
    if status != 0 or not listed:
        return ["--gtest_list_tests gave status %s and %d tests" % (status, len(listed))], 0, 0
    # Each run leaves out the tests an earlier one hung or died in; each
    # such test ends one run, so there are at most as many runs as tests.
    left_out = []
    while True:
        tests = [name for name in listed if name not in left_out]
        reported, inside = run_once(cmd, tests, left_out, limit, problems) if tests else ({}, None)
        if inside is None or inside in left_out:
            break
        left_out.append(inside)
        print("gtest verdict: running the tests again without %s" % inside, flush=True)
    if reported is None:
        return problems, len(listed), 0
    for name in tests:
        if name not in reported:
            problems.append("%s: not in the report" % name)
        elif reported[name] is not None:
            problems.append("%s: %s" % (name, reported[name]))
    for name in reported:
        if name not in tests:
            problems.append("%s: in the report but not listed" % name)
    return problems, len(listed), sum(1 for name in tests if name in reported and reported[name] is None)


def main():
    args = sys.argv[1:]
    wine, limit = None, 600
    global CLOCK_FROM_OUTPUT
    while args and args[0] in ("--wine", "--timeout", "--clock-from-output"):
        if args[0] == "--clock-from-output":
            CLOCK_FROM_OUTPUT, args = True, args[1:]
            continue
        if len(args) < 2:
            sys.exit(__doc__.strip().splitlines()[-1])
        if args[0] == "--wine":
            wine = args[1]
        else:
            limit = int(args[1])
        args = args[2:]
    if not args:
        sys.exit(__doc__.strip().splitlines()[-1])
    problems, count, passed = verdict(wine, limit, args)
    name = os.path.basename(args[0])
    for problem in problems:
        print("gtest verdict: %s: %s" % (name, problem))
    if problems:
        print("gtest verdict: %s: FAILED; %d of its %d tests passed" % (name, passed, count))
        sys.exit(1)
    print("gtest verdict: %s: all %d tests ran and passed" % (name, count))


if __name__ == "__main__":
    main()
