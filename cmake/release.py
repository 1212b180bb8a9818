"""Assembles the release files so that the same sources always give the same
bytes: the DLL, the Windows try tool, the zip users receive, and SHA256SUMS.

The zip's entries have a fixed order, permissions and time (taken from
SOURCE_DATE_EPOCH, which build.sh sets to the commit's time), and its user
texts get the CRLF line endings Windows users expect.

usage: release.py OUT_DIR DLL TRY_EXE README LICENSE ZIP_NAME
"""
import hashlib
import os
import shutil
import sys
import time
import zipfile

FALLBACK_EPOCH = 1767225600  # 2026-01-01, for sources outside a git checkout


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


def main(out_dir, dll, try_exe, readme, license_file, zip_name):
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH") or FALLBACK_EPOCH)
    when = time.gmtime(max(epoch, 315532800))[:6]  # zip times start in 1980
    os.makedirs(out_dir, exist_ok=True)
    for src in (dll, try_exe):
        shutil.copyfile(src, os.path.join(out_dir, os.path.basename(src)))
    with open(dll, "rb") as f:
        dll_bytes = f.read()
    with zipfile.ZipFile(os.path.join(out_dir, zip_name), "w") as z:
        for name, data in (("brantlecove.dll", dll_bytes), ("README.txt", crlf(readme)),
                           ("LICENSE.txt", crlf(license_file))):
            z.writestr(entry(name, when), data, compresslevel=9)
    names = sorted([os.path.basename(dll), os.path.basename(try_exe), zip_name])
    with open(os.path.join(out_dir, "SHA256SUMS"), "w", newline="\n") as sums:
        for name in names:
            with open(os.path.join(out_dir, name), "rb") as f:
                sums.write("%s  %s\n" % (hashlib.sha256(f.read()).hexdigest(), name))


if __name__ == "__main__":
    if len(sys.argv) != 7:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(*sys.argv[1:])
