"""Assembles the release files so that the same sources always give the same
bytes: the DLL, the Windows try tool, the build information, the zip users
receive, and SHA256SUMS.

The zip's entries have a fixed order, permissions and time (taken from
SOURCE_DATE_EPOCH, which build.sh sets from cmake/source-date), and its user
texts get the CRLF line endings Windows users expect. A build from a tree
with uncommitted changes, as its build information says, gets a zip name
of its own, so that it never passes for the commit's release.

usage: release.py OUT_DIR DLL TRY_EXE README LICENSE BUILD_INFO ZIP_NAME
"""
import hashlib
import os
import shutil
import sys
import time
import zipfile

FALLBACK_EPOCH = 1767225600  # 2026-01-01, for a build not started by build.sh
BUILD_INFO = "BUILDINFO.txt"
MODIFIED = "tree: uncommitted changes"


def crlf(path):
    with open(path, "rb") as f:
        text = f.read().replace(b"\r\n", b"\n")
    return text.replace(b"\n", b"\r\n")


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


def main(out_dir, dll, try_exe, readme, license_file, build_info_file, zip_name):
    if not os.environ.get("SOURCE_DATE_EPOCH"):
        print("release: SOURCE_DATE_EPOCH is not set; the zip's entries are dated 2026-01-01")
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH") or FALLBACK_EPOCH)
    when = time.gmtime(max(epoch, 315532800))[:6]  # zip times start in 1980
    # Only this build's files: a name an earlier build used must not stay.
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    for src in (dll, try_exe):
        shutil.copyfile(src, os.path.join(out_dir, os.path.basename(src)))
    shutil.copyfile(build_info_file, os.path.join(out_dir, BUILD_INFO))
    with open(dll, "rb") as f:
        dll_bytes = f.read()
    with open(build_info_file, "rb") as f:
        zip_name = zip_name_for(zip_name, f.read())
    with zipfile.ZipFile(os.path.join(out_dir, zip_name), "w") as z:
        for name, data in (("brantlecove.dll", dll_bytes), ("README.txt", crlf(readme)),
                           ("LICENSE.txt", crlf(license_file)), (BUILD_INFO, crlf(build_info_file))):
            z.writestr(entry(name, when), data, compresslevel=9)
    names = sorted([os.path.basename(dll), os.path.basename(try_exe), BUILD_INFO, zip_name])
    with open(os.path.join(out_dir, "SHA256SUMS"), "w", newline="\n") as sums:
        for name in names:
            with open(os.path.join(out_dir, name), "rb") as f:
                sums.write("%s  %s\n" % (hashlib.sha256(f.read()).hexdigest(), name))


if __name__ == "__main__":
    if len(sys.argv) != 8:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(*sys.argv[1:])
