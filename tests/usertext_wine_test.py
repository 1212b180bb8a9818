"""The user texts against the release's zip, under Wine: README.txt in the
zip lists exactly the files the zip holds, and every line of README.md and
README.txt that runs brantlecove-try.exe with --dll brantlecove.dll at a
prompt ($ under Wine, > in a command prompt) runs in the folder the zip is
unpacked into, through the zip's own DLL and tool, and prints exactly the
lines shown under it. The native tool runs the same lines in the README
test; this is the released files' side.

usage: usertext_wine_test.py WINE DIST TEXT...
"""
import glob
import os
import subprocess
import sys
import tempfile
import zipfile

TOOL = "brantlecove-try.exe --dll brantlecove.dll "
WINE_TOOL = "WINEDEBUG=-all wine " + TOOL


def commands(path):
    """(where, arguments, shown lines) for each command of a text."""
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


def listed(readme):
    """The names README.txt lists under "This zip holds": the lines of that
    paragraph indented by two spaces, their first word."""
    lines = readme.splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith("This zip holds")), None)
    if start is None:
        return None
    names = []
    for line in lines[start + 1:]:
        if not line.strip():
            break
        if line.startswith("  ") and not line.startswith("   "):
            names.append(line.split()[0])
    return names


def main(wine, dist, texts):
    failures = []
    zips = sorted(glob.glob(os.path.join(dist, "brantlecove-*-win32*.zip")))
    if len(zips) != 1:
        sys.exit("user texts under Wine: not one release zip in %s: %s" % (dist, zips))
    run = 0
    with tempfile.TemporaryDirectory(prefix="brantlecove-usertext.") as folder:
        with zipfile.ZipFile(zips[0]) as z:
            names = [i.filename for i in z.infolist()]
            z.extractall(folder)
        shown_names = listed(open(os.path.join(folder, "README.txt"), encoding="utf-8").read())
        if sorted(shown_names or []) != sorted(names):
            failures.append("README.txt in %s lists %s, but the zip holds %s"
                            % (os.path.basename(zips[0]), shown_names, names))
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
    for failure in failures:
        print("user texts under Wine: " + failure)
    if failures:
        sys.exit(1)
    print("user texts under Wine: the zip's %d files as README.txt lists them; %d commands print what the texts show"
          % (len(names), run))


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
