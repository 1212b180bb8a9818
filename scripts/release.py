"""Assembles the release files so that the same sources always give the same
bytes: the DLL, the Windows try tool, the build information, the zip users
receive (the DLL and the try tool with the texts), and SHA256SUMS.

The zip's entries have a fixed order, permissions and time, and its user
texts get the CRLF line endings Windows users expect. README.txt names the
version as @VERSION@, which becomes the zip's, with a title underline that
fits. A build from a tree with uncommitted changes, as its build
information says, gets a zip name of its own, so that it never passes for
the commit's release.

The time is the date committed in cmake/source-date, which every form of
the sources carries alike (a clone with or without git, an archive, a
plain copy), so that they all pack the same bytes; SOURCE_DATE_EPOCH, when
set, takes its place. --source-date prints it for the sources in
SOURCE_DIR, with the same notes, for build.sh and sign.sh to pass on.

usage: release.py OUT_DIR DLL TRY_EXE README LICENSE BUILD_INFO ZIP_NAME | --source-date SOURCE_DIR
"""
import hashlib
import os
import re
import shutil
import sys
import time
import zipfile

FALLBACK_EPOCH = 1767225600  # 2026-01-01, where cmake/source-date holds no time
SOURCES = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD_INFO = "BUILDINFO.txt"
MODIFIED = "tree: uncommitted changes"
VERSION_MARK = b"@VERSION@"


def crlf(path):
    with open(path, "rb") as f:
        text = f.read().replace(b"\r\n", b"\n")
    return text.replace(b"\n", b"\r\n")


def with_version(text, version):
    """text with @VERSION@ replaced by version, and a line of = or - under
    a line that held it made as long as that line."""
    lines = text.split(b"\n")
    for i, line in enumerate(lines):
        if VERSION_MARK not in line:
            continue
        lines[i] = line.replace(VERSION_MARK, version.encode())
        under = lines[i + 1].rstrip(b"\r") if i + 1 < len(lines) else b""
        if under and len(set(under)) == 1 and under[:1] in (b"=", b"-"):
            lines[i + 1] = under[:1] * len(lines[i].rstrip(b"\r")) + lines[i + 1][len(under):]
    return b"\n".join(lines)


def version_of(zip_name):
    """The version in a zip name that the build made from it."""
    match = re.fullmatch(r"brantlecove-(\d+\.\d+\.\d+(?:-[0-9a-z]+)?)-win32\.zip", zip_name)
    if not match:
        sys.exit("release: %s is no brantlecove-VERSION-win32.zip" % zip_name)
    return match.group(1)


def entry(name, when):
    info = zipfile.ZipInfo(name, date_time=when)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 3  # Unix, so the permissions below are read
    info.external_attr = 0o100644 << 16
    return info


def zip_name_for(zip_name, build_info):
    """The zip's name, marked when the build information says the tree had
    uncommitted changes."""
    if MODIFIED in build_info.decode().splitlines():
        base, ext = os.path.splitext(zip_name)
        return base + "-modified" + ext
    return zip_name


def source_date_epoch(src):
    """The zip's time in seconds, and a note when it is not the committed
    date's, or None and the reason when SOURCE_DATE_EPOCH is no time."""
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch:
        if not re.fullmatch(r"[0-9]{1,11}", epoch):
            return None, "release: SOURCE_DATE_EPOCH is not a time in seconds"
        return int(epoch), "release: the zip's time is SOURCE_DATE_EPOCH's, not cmake/source-date's"
    try:
        with open(os.path.join(src, "cmake", "source-date")) as f:
            stamp = f.read().strip()
    except OSError:
        stamp = ""
    if re.fullmatch(r"[0-9]{1,11}", stamp):
        return int(stamp), None
    return FALLBACK_EPOCH, "release: cmake/source-date holds no time; the zip's entries are dated 2026-01-01"


def epoch_or_exit(src):
    epoch, note = source_date_epoch(src)
    if note:
        print(note, file=sys.stderr)
    if epoch is None:
        sys.exit(1)
    return epoch


def main(out_dir, dll, try_exe, readme, license_file, build_info_file, zip_name):
    # The time build.sh or sign.sh worked out and passes on, said there;
    # without one, worked out here.
    passed = os.environ.get("SOURCE_DATE_EPOCH", "")
    epoch = int(passed) if re.fullmatch(r"[0-9]{1,11}", passed) else epoch_or_exit(SOURCES)
    when = time.gmtime(max(epoch, 315532800))[:6]  # zip times start in 1980
    readme_text = with_version(crlf(readme), version_of(zip_name))
    # Only this build's files: a name an earlier build used must not stay.
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    for src in (dll, try_exe):
        shutil.copyfile(src, os.path.join(out_dir, os.path.basename(src)))
    shutil.copyfile(build_info_file, os.path.join(out_dir, BUILD_INFO))
    with open(dll, "rb") as f:
        dll_bytes = f.read()
    with open(try_exe, "rb") as f:
        try_bytes = f.read()
    with open(build_info_file, "rb") as f:
        zip_name = zip_name_for(zip_name, f.read())
    with zipfile.ZipFile(os.path.join(out_dir, zip_name), "w") as z:
        for name, data in (("brantlecove.dll", dll_bytes), ("brantlecove-try.exe", try_bytes),
                           ("README.txt", readme_text),
                           ("LICENSE.txt", crlf(license_file)), (BUILD_INFO, crlf(build_info_file))):
            z.writestr(entry(name, when), data, compresslevel=9)
    names = sorted([os.path.basename(dll), os.path.basename(try_exe), BUILD_INFO, zip_name])
    with open(os.path.join(out_dir, "SHA256SUMS"), "w", newline="\n") as sums:
        for name in names:
            with open(os.path.join(out_dir, name), "rb") as f:
                sums.write("%s  %s\n" % (hashlib.sha256(f.read()).hexdigest(), name))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--source-date":
        print(epoch_or_exit(sys.argv[2]))
        sys.exit(0)
    if len(sys.argv) != 8:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(*sys.argv[1:])
