"""The texts that name the release's version name CMake's: README.md, in
the zip's name and wherever it says "version X.Y.Z", at least once and
never another; CHANGELOG.md, which must be there, in its newest entry's
heading. The resource script's version block is the host's own, fixed by
its registration, and is checked where the DLL's resources are.

usage: version_test.py SOURCE_DIR VERSION
"""
import os
import re
import sys

# X.Y.Z, not the first three parts of a four-part resource version.
VERSION = r"(\d+\.\d+\.\d+)(?![.\d])"
README_NAMES = [re.compile(r"brantlecove-" + VERSION), re.compile(r"\b[Vv]ersion:?\s+[`*]*v?" + VERSION)]
HEADING = re.compile(r"^#{1,6}\s.*?\b" + VERSION, re.M)


def read(path, failures):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError as e:
        failures.append("cannot read %s: %s" % (os.path.basename(path), e.strerror))
        return None


def main(src, version):
    failures = []
    readme = read(os.path.join(src, "README.md"), failures)
    if readme is not None:
        named = [m.group(1) for pattern in README_NAMES for m in pattern.finditer(readme)]
        if not named:
            failures.append("README.md names no version")
        others = sorted(set(named) - {version})
        if others:
            failures.append("README.md names %s, but CMake's project() says %s" % (", ".join(others), version))
    changelog = read(os.path.join(src, "CHANGELOG.md"), failures)
    if changelog is not None:
        newest = HEADING.search(changelog)
        if newest is None:
            failures.append("CHANGELOG.md has no heading with a version")
        elif newest.group(1) != version:
            failures.append("CHANGELOG.md's newest entry is %s, but CMake's project() says %s"
                            % (newest.group(1), version))
    for failure in failures:
        print("version: " + failure)
    if failures:
        sys.exit(1)
    print("version: README.md and CHANGELOG.md name %s, as CMake's project() does" % version)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(sys.argv[1], sys.argv[2])
