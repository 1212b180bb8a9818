"""Compares two builds of the release, file by file and byte by byte, and
checks what the zip holds: the DLL as released, and user texts with CRLF
line endings.

usage: release_test.py DIST_A DIST_B
"""
import hashlib
import os
import sys
import zipfile

RELEASE = ["SHA256SUMS", "brantlecove-1.0.0-win32.zip", "brantlecove-try.exe", "brantlecove.dll"]
ZIP_ENTRIES = ["brantlecove.dll", "README.txt", "LICENSE.txt"]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_dist(dist, failures):
    if sorted(os.listdir(dist)) != RELEASE:
        failures.append("%s holds %s" % (dist, sorted(os.listdir(dist))))
        return
    for line in read(os.path.join(dist, "SHA256SUMS")).decode().splitlines():
        digest, name = line.split("  ")
        if hashlib.sha256(read(os.path.join(dist, name))).hexdigest() != digest:
            failures.append("%s: SHA256SUMS does not match %s" % (dist, name))
    with zipfile.ZipFile(os.path.join(dist, RELEASE[1])) as z:
        names = [i.filename for i in z.infolist()]
        if names != ZIP_ENTRIES:
            failures.append("zip entries %s" % names)
            return
        if z.read("brantlecove.dll") != read(os.path.join(dist, "brantlecove.dll")):
            failures.append("the zip's DLL is not the released DLL")
        for text in ZIP_ENTRIES[1:]:
            data = z.read(text)
            if data.count(b"\n") == 0 or data.count(b"\n") != data.count(b"\r\n"):
                failures.append("%s in the zip does not use CRLF line endings" % text)
        for info in z.infolist():
            if (info.external_attr >> 16) & 0o777 != 0o644:
                failures.append("%s in the zip has mode %o" % (info.filename, (info.external_attr >> 16) & 0o777))


def main(a, b):
    failures = []
    check_dist(a, failures)
    check_dist(b, failures)
    for name in RELEASE:
        pa, pb = os.path.join(a, name), os.path.join(b, name)
        if os.path.exists(pa) and os.path.exists(pb) and read(pa) != read(pb):
            failures.append("%s differs between the two builds" % name)
    for failure in failures:
        print("release: " + failure)
    if failures:
        sys.exit(1)
    print("release: %d files byte-identical across two builds in different folders" % len(RELEASE))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(sys.argv[1], sys.argv[2])
