"""scripts/mounts.sh, which fresh_debian.sh asks before it deletes its root:
whether anything is mounted at or inside a folder, against mount tables
written as the kernel writes /proc/mounts, where a space in a path is
\\040, a tab \\011, a newline \\012 and a backslash \\134. fresh_debian.sh
asks it, and only it, before its rm -rf.

usage: mounts_test.py SCRIPTS_DIR
"""
import os
import subprocess
import tempfile

import scriptcheck

# The folder, the mount points in the table (as the kernel escapes them),
# and whether something is mounted there.
CASES = [
    ("/var/tmp/fresh.x/root", [r"/var/tmp/fresh.x/root/dev"], True),
    ("/var/tmp/fresh.x/root", [r"/var/tmp/fresh.x/root"], True),
    ("/var/tmp/fresh.x/root", [r"/var/tmp/fresh.x/rootfs/dev", r"/var/tmp/fresh.x"], False),
    ("/tmp/my tmp/fresh.x/root", [r"/tmp/my\040tmp/fresh.x/root/dev"], True),
    ("/tmp/my tmp/fresh.x/root", [r"/tmp/my\040tmp/fresh.x/root/dev/pts", r"/proc"], True),
    ("/tmp/a\tb/root", [r"/tmp/a\011b/root/proc"], True),
    ("/tmp/a\\b/root", [r"/tmp/a\134b/root/sys"], True),
    ("/tmp/a\nb/root", [r"/tmp/a\012b/root/dev/shm"], True),
    ("/tmp/a b/root", [r"/tmp/a\040b/rootless/dev", r"/tmp/a\040b"], False),
    ("/tmp/a", [r"/tmp/a\040b/root/dev"], False),
    ("/tmp/a b/root", [], False),
]
CLEANUP_CALL = 'if ! mounted_under "$root"; then'


def main(scripts):
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        table = os.path.join(tmp, "mounts")
        for folder, points, want in CASES:
            with open(table, "w") as f:
                f.write("sysfs /sys sysfs rw,nosuid 0 0\n")
                for point in points:
                    f.write("/dev/sda1 %s ext4 rw,relatime 0 0\n" % point)
            p = subprocess.run(["bash", "-c", 'source "$1" && mounted_under "$2" "$3"', "mounts_test",
                                os.path.join(scripts, "mounts.sh"), folder, table], capture_output=True, text=True,
                               timeout=60)
            if p.returncode not in (0, 1) or (p.returncode == 0) != want or p.stderr:
                failures.append("%r with mounts at %s: exit %d where %s, stderr %r"
                                % (folder, points, p.returncode, "something is mounted" if want else "nothing is",
                                   p.stderr))
    with open(os.path.join(scripts, "fresh_debian.sh")) as f:
        text = f.read()
    if text.count(CLEANUP_CALL) != 1 or "/proc/mounts" in text:
        failures.append("fresh_debian.sh does not decide its rm -rf by %r alone" % CLEANUP_CALL)
    scriptcheck.finish("mount table: ", failures)


if __name__ == "__main__":
    scriptcheck.run(__doc__, main)
