"""./build.sh test ends with exactly one verdict line, whichever stage fails
and wherever in it, and with one line when all pass. Each case runs a copy
of build.sh whose stage functions are replaced, just before its dispatch,
by ones that pass or fail as the case says; the stage runner and the
verdict are the script's own. A failed release build leaves no temporary
folder behind, and the Wine set-up takes a wine server still running. What
a stage's commands print stays in its log, and a failed stage names the
log and shows its last lines.

usage: build_verdict_test.py BUILD_SH
"""
import os
import shutil
import subprocess
import tempfile

import scriptcheck

STAGES = {"release": "release_stage", "native tests": "native_stage", "fuzzing": "fuzz_stage",
          "Windows tests under Wine": "wine_stage"}
DISPATCH = 'case "${1:-}" in'

# How a stage fails. Each touches $MARK/after once past its failure, which
# a runner that does not stop at the first failing command reaches.
FAILURES = {
    "a command in the middle": 'echo started; false; touch "$MARK/after"',
    "the first command of a pipeline": 'false | cat; touch "$MARK/after"',
    "a command inside a function": 'deep() { false; touch "$MARK/after"; }; deep',
}


def copy_with(script, folder, overrides):
    """build.sh and the scripts it sources in folder, with overrides
    defined before its dispatch."""
    with open(script) as f:
        text = f.read()
    if text.count(DISPATCH) != 1:
        raise SystemExit("build.sh: no single line %r to put the stand-in stages before" % DISPATCH)
    shutil.copytree(os.path.join(os.path.dirname(os.path.abspath(script)), "scripts"),
                    os.path.join(folder, "scripts"))
    copy = os.path.join(folder, "build.sh")
    with open(copy, "w") as f:
        f.write(text.replace(DISPATCH, overrides + "\n" + DISPATCH))
    os.chmod(copy, 0o755)
    return copy


def run(script, overrides, env_extra=None, log=None, args=()):
    """build.sh test's outcome (with args after "test"), the stages it
    ran, and the text of the log build/logs/LOG when asked for."""
    with tempfile.TemporaryDirectory() as tmp:
        mark = os.path.join(tmp, "mark")
        os.mkdir(mark)
        os.mkdir(os.path.join(tmp, "build"))
        env = dict(os.environ, MARK=mark, **(env_extra or {}))
        p = subprocess.run([copy_with(script, tmp, overrides), "test"] + list(args), capture_output=True, text=True,
                           timeout=60, env=env)
        if log is None:
            return p, sorted(os.listdir(mark))
        with open(os.path.join(tmp, "build", "logs", log)) as f:
            return p, sorted(os.listdir(mark)), f.read()


def passing(function):
    return '%s() { touch "$MARK/%s"; }' % (function, function)


def main(script):
    failures = []
    for stage, function in STAGES.items():
        for how, body in FAILURES.items():
            overrides = "\n".join(passing(f) for f in STAGES.values() if f != function)
            overrides += "\n%s() { %s; }" % (function, body)
            p, marks = run(script, overrides)
            verdicts = [line for line in p.stdout.splitlines() if line.startswith("test: ")]
            want = ["test: FAILED in stage: %s" % stage]
            ran_after = "after" in marks
            later = [f for f in list(STAGES.values())[list(STAGES).index(stage) + 1:] if f in marks]
            if p.returncode != 1 or verdicts != want or ran_after or later:
                failures.append("%s failing at %s: exit %d, verdicts %r, went on past the failure: %s, "
                                "later stages run: %s" % (stage, how, p.returncode, verdicts, ran_after, later))

    p, marks = run(script, "\n".join(passing(f) for f in STAGES.values()))
    verdicts = [line for line in p.stdout.splitlines() if line.startswith("test: ")]
    if p.returncode != 0 or len(verdicts) != 1 or not verdicts[0].startswith("test: all passed: ") \
            or marks != sorted(STAGES.values()):
        failures.append("no stage failing: exit %d, verdicts %r, stages run %s" % (p.returncode, verdicts, marks))

    # The release stage as it is, with a second build that fails.
    with tempfile.TemporaryDirectory() as tmpdir:
        overrides = "\n".join(passing(f) for f in STAGES.values() if f != "release_stage")
        overrides += '\nproduct() { :; }\ncopy_sources() { mkdir -p "$1"; touch "$1/CMakeLists.txt"; }' \
                     '\nbuild_release() { mkdir -p "$2"; echo "a failed build" >&2; false; }'
        p, _ = run(script, overrides, {"TMPDIR": tmpdir})
        left = os.listdir(tmpdir)
        if p.returncode != 1 or "test: FAILED in stage: release" not in p.stdout or left:
            failures.append("failed second release build: exit %d, stdout %r, left in TMPDIR: %s"
                            % (p.returncode, p.stdout, left))
    wine_server(script, failures)
    quiet(script, failures)
    some_stages(script, failures)
    scriptcheck.finish("build.sh: ", failures)


def some_stages(script, failures):
    """--from and --only run the stages they name and no others, and the
    closing line names what ran; a failure among them still ends the
    run. The Windows stage without a release in dist/ says what to run
    first."""
    names = {"release": "release_stage", "native": "native_stage", "fuzz": "fuzz_stage", "wine": "wine_stage"}
    words = {"release_stage": "release ", "native_stage": " native tests", "fuzz_stage": "fuzzing ",
             "wine_stage": " Windows tests under Wine"}
    order = list(names.values())
    for args, ran in [(["--from", "release"], order), (["--from", "native"], order[1:]),
                      (["--from", "wine"], order[3:]), (["--only", "fuzz"], ["fuzz_stage"]),
                      (["--only", "release"], ["release_stage"])]:
        p, marks = run(script, "\n".join(passing(f) for f in order), args=args)
        verdicts = [line for line in p.stdout.splitlines() if line.startswith("test: ")]
        said = [f for f in order if len(verdicts) == 1 and words[f] in verdicts[0]]
        if p.returncode != 0 or marks != sorted(ran) or len(verdicts) != 1 \
                or not verdicts[0].startswith("test: all passed: ") or said != ran:
            failures.append("test %s: exit %d, stages run %s, verdicts %r" % (" ".join(args), p.returncode, marks,
                                                                              verdicts))
    overrides = "\n".join(passing(f) for f in order if f != "fuzz_stage") + "\nfuzz_stage() { false; }"
    p, marks = run(script, overrides, args=["--from", "native"])
    if p.returncode != 1 or "test: FAILED in stage: fuzzing" not in p.stdout or marks != ["native_stage"]:
        failures.append("test --from native, fuzzing failing: exit %d, stages run %s, stdout %r"
                        % (p.returncode, marks, p.stdout))
    # The Windows stage as it is, in a copy that has no dist/, then one whose
    # dist/ another commit made (the copy has no commit: "unknown"); the
    # stage goes on there, and fails for want of the sources.
    p, marks = run(script, "", args=["--only", "wine"])
    if p.returncode != 1 or "test: FAILED in stage: Windows tests under Wine" not in p.stdout \
            or "run ./build.sh test --from release" not in p.stdout:
        failures.append("test --only wine without dist/: exit %d, stdout %r" % (p.returncode, p.stdout))
    stale = "a" * 40
    overrides = 'mkdir -p dist; touch dist/brantlecove.dll; echo "commit: %s" >dist/BUILDINFO.txt\n' % stale
    p, marks = run(script, overrides + "need() { false; }", args=["--only", "wine"])
    if "dist/ holds the release of commit %s, not of this tree's unknown" % stale not in p.stdout \
            or "run ./build.sh test --from release" not in p.stdout:
        failures.append("test --only wine with another commit's dist/: exit %d, stdout %r" % (p.returncode, p.stdout))


def quiet(script, failures):
    """A stage whose command prints 40 lines, once passing and once
    failing: the lines in the stage's log, none on the screen but, on
    failure, the log's name and its last lines."""
    numbers = [str(n) for n in range(1, 41)]
    others = "\n".join(passing(f) for f in STAGES.values() if f != "native_stage")
    for status in [0, 3]:
        overrides = others + '\nnative_stage() { quietly sh -c "seq 1 40; exit %d"; touch "$MARK/native_stage"; }' \
            % status
        p, _, log = run(script, overrides, log="native.log")
        screen = p.stdout.splitlines()
        logged = log.splitlines()
        shown = [line[len("  | "):] for line in screen if line.startswith("  | ")]
        if logged[-40:] != numbers:
            failures.append("quiet stage exiting %d: its log holds %r" % (status, logged))
        if status == 0 and (p.returncode != 0 or set(numbers) & set(screen) or shown):
            failures.append("quiet stage passing: exit %d, on the screen %r" % (p.returncode, screen))
        if status != 0 and (p.returncode != 1 or shown != logged[-len(shown):] or not 10 <= len(shown) <= 25
                            or not any("build/logs/native.log" in line for line in screen)
                            or set(numbers) & set(screen)):
            failures.append("quiet stage failing: exit %d, on the screen %r" % (p.returncode, screen))


WINESERVER = """#!/bin/sh
case $1 in -p*) echo "wineserver $1" >>"$MARK/wineserver"; exit "$FAKE_WINESERVER_STATUS" ;; esac
"""


def wine_server(script, failures):
    """The Windows stage's Wine set-up, against a wineserver that answers
    -p30 with the case's status: 2 is a server for the prefix still up
    from an earlier run, which serves; any other failure is named."""
    for status, want_rc, want_line in [("0", 0, None), ("2", 0, None),
                                       ("1", 1, "wineserver -p30 failed with status 1")]:
        with tempfile.TemporaryDirectory() as bin_dir:
            for name, text in [("wineserver", WINESERVER), ("wine", "#!/bin/sh\n"), ("wineboot", "#!/bin/sh\n")]:
                with open(os.path.join(bin_dir, name), "w") as f:
                    f.write(text)
                os.chmod(os.path.join(bin_dir, name), 0o755)
            overrides = "\n".join(passing(f) for f in STAGES.values() if f != "wine_stage")
            overrides += '\nwine_stage() { wine_env; touch "$MARK/wine_stage"; }'
            p, marks = run(script, overrides, {"PATH": bin_dir + ":" + os.environ["PATH"],
                                               "FAKE_WINESERVER_STATUS": status})
        verdict = "test: all passed: " if want_rc == 0 else "test: FAILED in stage: Windows tests under Wine"
        if p.returncode != want_rc or verdict not in p.stdout or "wineserver" not in marks \
                or (want_line and want_line not in p.stdout) or (want_rc == 0) != ("wine_stage" in marks):
            failures.append("wineserver -p30 exiting %s: exit %d, stdout %r" % (status, p.returncode, p.stdout))


if __name__ == "__main__":
    scriptcheck.run(__doc__, main)
