"""The user texts' Windows commands through the real DLL under Wine: every
line of README.md and README.txt that runs brantlecove-try.exe with
--dll brantlecove.dll, at a prompt ($ under Wine, > in a command prompt),
runs in a folder holding the DLL and the try tool under the names the zip
gives them, and prints exactly the lines shown under it. The native tool
runs the same lines in the README test; this is the DLL's side.

usage: usertext_wine_test.py WINE DLL TRY_EXE TEXT...
"""
import os
import shutil
import subprocess
import sys
import tempfile

TOOL = "brantlecove-try.exe --dll brantlecove.dll "
WINE_TOOL = "WINEDEBUG=-all wine " + TOOL


def commands(path):
    """(where, arguments, shown lines) for each command of the texts."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    found = []
    for i, line in enumerate(lines):
        text = line.lstrip(" ")
        indent = len(line) - len(text)
        if text.startswith("> " + TOOL):
            args = text[len("> " + TOOL):]
        elif text.startswith("$ " + WINE_TOOL):
            args = text[len("$ " + WINE_TOOL):]
        else:
            continue
        shown = []
        for following in lines[i + 1:]:
            rest = following.lstrip(" ")
            if not rest or len(following) - len(rest) != indent or rest[:2] in ("$ ", "> ") or rest.startswith("```"):
                break
            shown.append(rest)
        found.append(("%s:%d: %s" % (os.path.basename(path), i + 1, line.strip()), args, shown))
    return found


def main(wine, dll, try_exe, texts):
    failures = []
    folder = tempfile.mkdtemp(prefix="brantlecove-usertext.")
    try:
        shutil.copyfile(dll, os.path.join(folder, "brantlecove.dll"))
        shutil.copyfile(try_exe, os.path.join(folder, "brantlecove-try.exe"))
        run = 0
        for text in texts:
            for where, args, shown in commands(text):
                # The arguments as a shell passes them; the README test holds
                # a command prompt's lines to arguments both pass alike.
                result = subprocess.run("exec %s brantlecove-try.exe --dll brantlecove.dll %s" % (wine, args),
                                        shell=True, cwd=folder, capture_output=True, timeout=120,
                                        env=dict(os.environ, WINEDEBUG="-all"))
                got = result.stdout.decode("utf-8", "replace").splitlines()
                if result.returncode != 0 or got != shown:
                    failures.append("%s\n  printed %r (exit %d, stderr %r)\n  shown   %r"
                                    % (where, got, result.returncode, result.stderr.decode("utf-8", "replace")[-300:],
                                       shown))
                run += 1
        if run < 3:
            failures.append("only %d Wine commands in %s" % (run, ", ".join(texts)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for failure in failures:
        print("user texts under Wine: " + failure)
    if failures:
        sys.exit(1)
    print("user texts under Wine: %d commands print what the texts show" % run)


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
