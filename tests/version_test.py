"""The version is stated once, in CMakeLists.txt (project() and its suffix,
"-dev" between releases), and CMake passes it here. Every text that names
it is checked against it, by its version strings alone, whatever the prose
around them:

- CHANGELOG.md: between releases its newest entry is "Unreleased" and the
  next names an earlier release; on a release's commit the newest entry
  names this version;
- README.md (and HACKING.md, where there is one): each release it names (a
  zip's name, "version X.Y.Z", "This is X.Y.Z") is CHANGELOG.md's newest,
  which users have, and each development version is this one;
- resources/README.txt names it only as @VERSION@, which the release fills
  in;
- the version block: resources/brantlecove.rc takes its numbers from CMake
  (the version's first two parts), every four-part version a text gives
  is that block's, and every value of its string table is the one below,
  the maker's taken from LICENSE.

usage: version_test.py SOURCE_DIR VERSION
"""
import os
import re

import scriptcheck

# X.Y.Z, not the first three parts of a four-part resource version.
RELEASE = r"(\d+\.\d+\.\d+(?:-dev)?)(?![.\d])"
RELEASE_NAMES = [re.compile(r"brantlecove-" + RELEASE), re.compile(r"\b[Vv]ersion:?\s+[`*]*v?" + RELEASE),
                 re.compile(r"\b[Tt]his is (?:version )?[`*]*v?" + RELEASE)]
FOUR_PART = re.compile(r"(?<![\d.])(\d+\.\d+\.\d+\.\d+)(?![\d.])")
VERSION_STRINGS = re.compile(r"(?<![\d.])(\d+\.\d+)(?![\d.]) in (?:its|the) version strings")
ENTRY = re.compile(r"^##\s+(.*?)\s*$", re.M)
RC_VALUE = re.compile(r'^\s*VALUE\s+"(\w+)",\s*(.*?)\s*$', re.M)
COPYRIGHT = re.compile(r"^Copyright \(c\) (\d{4}) (.+?)\s*$", re.M)
MARK = "@VERSION@"


def read(src, name, failures, needed=True):
    try:
        with open(os.path.join(src, name), encoding="utf-8") as f:
            return f.read()
    except OSError as e:
        if needed:
            failures.append("cannot read %s: %s" % (name, e.strerror))
        return None


def parts(version):
    return tuple(int(p) for p in version.split("-")[0].split("."))


def newest_release(changelog, version, failures):
    """CHANGELOG.md's newest released version, its entries checked
    against the version."""
    entries = ENTRY.findall(changelog)
    released = [m.group(1) for m in (re.match(r"(\d+\.\d+\.\d+)(?![.\d])", e) for e in entries) if m]
    dev = version.endswith("-dev")
    if not entries:
        failures.append("CHANGELOG.md has no entry")
    elif dev and entries[0] != "Unreleased":
        failures.append("CHANGELOG.md's newest entry is %r, but %s is between releases: \"## Unreleased\""
                        % (entries[0], version))
    elif not dev and not entries[0].startswith(version):
        failures.append("CHANGELOG.md's newest entry is %r, but CMake's project() says %s" % (entries[0], version))
    if not released:
        failures.append("CHANGELOG.md names no release")
        return None
    if dev and parts(released[0]) >= parts(version):
        failures.append("CHANGELOG.md's newest release %s is not before %s" % (released[0], version))
    return released[0]


def release_names(name, text, version, newest, failures):
    """Each release a text names: the newest, or this development version."""
    named = [m.group(1) for pattern in RELEASE_NAMES for m in pattern.finditer(text)]
    for got in sorted(set(named)):
        if got.endswith("-dev") and got != version:
            failures.append("%s names %s, but CMake's project() says %s" % (name, got, version))
        if not got.endswith("-dev") and newest and got != newest:
            failures.append("%s names release %s, but CHANGELOG.md's newest is %s" % (name, got, newest))
    return named


def block_forms(name, text, block, block_text, failures):
    for got in sorted(set(FOUR_PART.findall(text)) - {block}):
        failures.append("%s gives the version block as %s, but it is %s" % (name, got, block))
    for got in sorted(set(VERSION_STRINGS.findall(text)) - {block_text}):
        failures.append("%s gives the version strings as %s, but they are %s" % (name, got, block_text))


def version_block(src, failures):
    """The resource script's string table, key by key, and its numbers
    from CMake."""
    rc = read(src, os.path.join("resources", "brantlecove.rc"), failures)
    notice = read(src, "LICENSE", failures)
    if rc is None or notice is None:
        return
    holder = COPYRIGHT.search(notice)
    if holder is None:
        failures.append("LICENSE has no line \"Copyright (c) YEAR HOLDER\"")
        return
    year, maker = holder.groups()
    want = [("CompanyName", '"%s"' % maker), ("FileDescription", '"Extended Function for Omnis"'),
            ("FileVersion", "BRANTLECOVE_VERSION_TEXT"), ("InternalName", '"brantlecove"'),
            ("LegalCopyright", '"Copyright (C) %s %s."' % (year, maker)), ("OriginalName", '"brantlecove.DLL"'),
            ("ProductName", '"brantlecove"'), ("ProductVersion", "BRANTLECOVE_VERSION_TEXT")]
    got = [v for v in RC_VALUE.findall(rc) if v[0] != "Translation"]
    for n in range(max(len(want), len(got))):
        w, g = (want[n] if n < len(want) else None), (got[n] if n < len(got) else None)
        if w != g:
            failures.append("brantlecove.rc's version block, value %d: %s, not %s"
                            % (n + 1, "%s = %s" % g if g else "none", "%s = %s" % w if w else "none"))
    for line in ["FILEVERSION BRANTLECOVE_VERSION_BLOCK", "PRODUCTVERSION BRANTLECOVE_VERSION_BLOCK"]:
        if not re.search(r"^%s\s*$" % line, rc, re.M):
            failures.append("brantlecove.rc has no line %r: its numbers are CMake's" % line)


def main(src, version):
    failures = []
    match = re.fullmatch(r"(\d+)\.(\d+)\.\d+(-dev)?", version)
    if not match:
        scriptcheck.finish("version: ", ["%r is no X.Y.Z or X.Y.Z-dev" % version])
    block, block_text = "%s.%s.0.0" % match.group(1, 2), "%s.%s" % match.group(1, 2)
    changelog = read(src, "CHANGELOG.md", failures)
    newest = newest_release(changelog, version, failures) if changelog is not None else None
    if changelog is not None:
        block_forms("CHANGELOG.md", changelog, block, block_text, failures)
    for name, needed in [("README.md", True), ("HACKING.md", False)]:
        text = read(src, name, failures, needed)
        if text is None:
            continue
        if not release_names(name, text, version, newest, failures) and needed:
            failures.append("%s names no version" % name)
        block_forms(name, text, block, block_text, failures)
    user_text = read(src, os.path.join("resources", "README.txt"), failures)
    if user_text is not None:
        if MARK not in user_text:
            failures.append("resources/README.txt has no %s for the release to fill in" % MARK)
        for got in sorted(set(m.group(1) for m in re.finditer(r"brantlecove[- ]" + RELEASE, user_text))):
            failures.append("resources/README.txt names %s itself, where %s names the version" % (got, MARK))
        block_forms("resources/README.txt", user_text, block, block_text, failures)
    version_block(src, failures)
    if not failures:
        print("version: %s, checked in CHANGELOG.md, the READMEs and the version block (%s)" % (version, block))
    scriptcheck.finish("version: ", failures)


if __name__ == "__main__":
    import sys
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(sys.argv[1], sys.argv[2])
