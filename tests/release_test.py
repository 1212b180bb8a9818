"""Compares two builds of the release, file by file and byte by byte, and
checks what each holds: the DLL and the try tool as released, in dist/ and
in the zip, user texts with CRLF line endings, README.txt titled with the
version, the build information (in dist/ and in the zip, its version
CMake's, and a zip name with that version, marked when the tree had
uncommitted changes), zip entries dated SOURCE_DATE_EPOCH in UTC, whatever
the time zone, and binaries that carry no link time.

usage: release_test.py VERSION SOURCE_DATE_EPOCH DIST_A DIST_B
"""
import hashlib
import os
import re
import struct
import sys
import time
import zipfile

BINARIES = ["brantlecove-try.exe", "brantlecove.dll"]
BUILD_INFO = "BUILDINFO.txt"
ZIP_BINARIES = ["brantlecove.dll", "brantlecove-try.exe"]
ZIP_TEXTS = ["README.txt", "LICENSE.txt", BUILD_INFO]
ZIP_ENTRIES = ZIP_BINARIES + ZIP_TEXTS
INFO_KEYS = ["version", "commit", "tree", "debian", "cross compiler", "binutils", "MinGW-w64 runtime", "CMake", "Python",
             "zlib"]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def link_time(data):
    """The TimeDateStamp of a PE file's COFF header, which a link that
    inserts its time fills in."""
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        return None
    (stamp,) = struct.unpack_from("<I", data, pe + 8)
    return stamp


def release_files(dist, version):
    """The files a build must hold, with the zip's name as it found it."""
    zip_name = re.compile(r"^brantlecove-%s-win32(-modified)?\.zip$" % re.escape(version))
    zips = [n for n in os.listdir(dist) if zip_name.match(n)]
    return sorted(["SHA256SUMS", BUILD_INFO] + BINARIES + zips[:1]), (zips[0] if zips else None)


def zip_time(epoch):
    """A zip entry's date and time for epoch: UTC, from 1980 on, in
    two-second steps."""
    when = list(time.gmtime(max(int(epoch), 315532800))[:6])
    when[5] -= when[5] % 2
    return tuple(when)


def check_dist(dist, version, epoch, failures):
    files, zip_name = release_files(dist, version)
    if sorted(os.listdir(dist)) != files or zip_name is None:
        failures.append("%s holds %s" % (dist, sorted(os.listdir(dist))))
        return
    listed = []
    for line in read(os.path.join(dist, "SHA256SUMS")).decode().splitlines():
        digest, name = line.split("  ")
        listed.append(name)
        if hashlib.sha256(read(os.path.join(dist, name))).hexdigest() != digest:
            failures.append("%s: SHA256SUMS does not match %s" % (dist, name))
    if sorted(listed) != sorted(set(files) - {"SHA256SUMS"}):
        failures.append("%s: SHA256SUMS lists %s" % (dist, listed))
    for name in BINARIES:
        stamp = link_time(read(os.path.join(dist, name)))
        if stamp != 0:
            failures.append("%s: %s carries the link time %r in its PE header" % (dist, name, stamp))
    info = read(os.path.join(dist, BUILD_INFO))
    keys = [line.split(": ", 1)[0] for line in info.decode().splitlines()]
    if keys != INFO_KEYS:
        failures.append("%s: %s holds %s" % (dist, BUILD_INFO, keys))
    if ("version: %s" % version).encode() not in info.splitlines():
        failures.append("%s: %s names another version than %s" % (dist, BUILD_INFO, version))
    modified = b"tree: uncommitted changes\n" in info
    if modified != zip_name.endswith("-modified.zip"):
        failures.append("%s: the zip %s for a tree with%s uncommitted changes"
                        % (dist, zip_name, "" if modified else "out"))
    with zipfile.ZipFile(os.path.join(dist, zip_name)) as z:
        names = [i.filename for i in z.infolist()]
        if names != ZIP_ENTRIES:
            failures.append("zip entries %s" % names)
            return
        for binary in ZIP_BINARIES:
            if z.read(binary) != read(os.path.join(dist, binary)):
                failures.append("the zip's %s is not dist/'s" % binary)
        if z.read(BUILD_INFO).replace(b"\r\n", b"\n") != info:
            failures.append("the zip's %s is not dist/'s" % BUILD_INFO)
        readme = z.read("README.txt").decode("utf-8").splitlines()
        title = "brantlecove %s - " % version
        if not readme or not readme[0].startswith(title) or len(readme) < 2 or readme[1] != "=" * len(readme[0]) \
                or any("@VERSION@" in line for line in readme):
            failures.append("README.txt in the zip does not open with %r and its underline: %r"
                            % (title + "...", readme[:2]))
        for text in ZIP_TEXTS:
            data = z.read(text)
            if data.count(b"\n") == 0 or data.count(b"\n") != data.count(b"\r\n"):
                failures.append("%s in the zip does not use CRLF line endings" % text)
        for info_entry in z.infolist():
            if info_entry.date_time != zip_time(epoch):
                failures.append("%s in the zip is dated %r, not %r (%s in UTC)"
                                % (info_entry.filename, info_entry.date_time, zip_time(epoch), epoch))
            if (info_entry.external_attr >> 16) & 0o777 != 0o644:
                failures.append("%s in the zip has mode %o" % (info_entry.filename,
                                                               (info_entry.external_attr >> 16) & 0o777))


def main(version, epoch, a, b):
    failures = []
    if not re.fullmatch(r"[0-9]{1,11}", epoch):
        sys.exit("release: %r is not a time in seconds" % epoch)
    check_dist(a, version, epoch, failures)
    check_dist(b, version, epoch, failures)
    files_a, files_b = release_files(a, version)[0], release_files(b, version)[0]
    if files_a != files_b:
        failures.append("the builds hold %s and %s" % (files_a, files_b))
    for name in files_a:
        pa, pb = os.path.join(a, name), os.path.join(b, name)
        if os.path.exists(pa) and os.path.exists(pb) and read(pa) != read(pb):
            failures.append("%s differs between the two builds" % name)
    for failure in failures:
        print("release: " + failure)
    if failures:
        sys.exit(1)
    print("release: %d files byte-identical across two builds in different folders" % len(files_a))


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(*sys.argv[1:])
