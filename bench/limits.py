"""Times taking every line of a large field, natively and through the DLL
under Wine, in one run, and writes the known-limits table as Markdown:
fields of 1, 2 and 5 MB of 100-byte lines ending in CR LF, each consumed
by next-piece calls with `brantlecove-try --count`. The machine's load is
read at the start and the end, and each row is set against the square of
its size from the 1 MB row.

usage: limits.py NATIVE_TOOL WINDOWS_TOOL DLL WORK_DIR
"""
import os
import platform
import re
import subprocess
import sys
import time

LINE = 100  # bytes, CR LF included
SIZES_MB = [1, 2, 5]
COUNT = re.compile(r"([0-9]+) calls, ([0-9]+) pieces of ([0-9]+) bytes in all, (.+) per call")


def field_text(size):
    """size bytes of numbered 100-byte lines, CSV-like, each ending in CR LF."""
    lines = []
    for n in range(size // LINE):
        head = "%07d,customer %d,order %d," % (n, n % 977, n * 7 % 10007)
        lines.append(head + "x" * (LINE - 2 - len(head)) + "\r\n")
    return "".join(lines).encode()


def machine():
    load = open("/proc/loadavg").read().split()
    running, tasks = load[3].split("/")
    return "load average %s %s %s (1, 5, 15 min), %s of %s tasks runnable, %d processors" % (
        load[0], load[1], load[2], running, tasks, os.cpu_count())


def cpu_model():
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown processor"


def timed(cmd):
    """Wall seconds and the tool's --count line."""
    start = time.monotonic()
    p = subprocess.run(cmd, capture_output=True, text=True)
    took = time.monotonic() - start
    out = p.stdout.replace("\r\n", "\n").strip()
    if p.returncode != 0 or not COUNT.fullmatch(out):
        sys.exit("limits: %s: exit %d, stdout %r, stderr %r" % (" ".join(cmd), p.returncode, out, p.stderr[-300:]))
    return took, out


def shown(seconds):
    return "%.1f s" % seconds if seconds < 100 else "%.0f s" % seconds


def square_law(rows):
    """Whether each row keeps to the square of its size from the first row,
    within a fifth either way, said in a sentence."""
    base_w, base_n = rows[0][2][0], rows[0][3][0]
    said = []
    for mb, _, w, n in rows[1:]:
        want = (mb / SIZES_MB[0]) ** 2
        ratios = (w[0] / base_w / want, n[0] / base_n / want)
        verdict = "keeps to the square" if all(0.8 <= r <= 1.25 for r in ratios) else \
            "grows faster than the square" if min(ratios) > 1 else \
            "grows slower than the square" if max(ratios) < 1 else "is split"
        said.append("%d MB %s (%.2f and %.2f times the square's figure, under Wine and natively)"
                    % (mb, verdict, ratios[0], ratios[1]))
    return "From the %d MB row: %s." % (SIZES_MB[0], "; ".join(said))


def main(native, windows, dll, work):
    os.makedirs(work, exist_ok=True)
    wine = os.environ.get("WINE", "wine")
    started, load_start = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), machine()
    rows = []
    for mb in SIZES_MB:
        path = os.path.abspath(os.path.join(work, "field-%dmb.txt" % mb))
        with open(path, "wb") as f:
            f.write(field_text(mb * 1000 * 1000))
        # Turn about, so that a busy spell of the machine falls on both.
        print("limits: %d MB natively" % mb, file=sys.stderr, flush=True)
        n = timed([native, "--count", "--text-file", path, "\\r\\n"])
        print("limits: %d MB under Wine" % mb, file=sys.stderr, flush=True)
        w = timed([wine, windows, "--dll", dll, "--count", "--text-file", path, "\\r\\n"])
        rows.append((mb, mb * 1000 * 1000 // LINE, w, n))
        os.remove(path)
    load_end = machine()

    print("Taking every line of a field with next-piece calls: `brantlecove-try --count --text-file FIELD '\\r\\n'`, "
          "on fields of 100-byte lines ending in CR LF, natively (the simulated host on the strict stand-in for "
          "movable blocks) and under Wine (the Windows tool with the release DLL, `--dll`). One run of "
          "`bench/limits.sh`, each size natively and then under Wine; times are wall clock, start-up and "
          "reading the file included.\n")
    print("- machine: %s, %s" % (cpu_model(), platform.platform()))
    print("- started %s: %s" % (started, load_start))
    print("- ended: %s\n" % load_end)
    print("| field | lines | the DLL under Wine | native, simulated host |")
    print("|---|---|---|---|")
    for mb, lines, w, n in rows:
        print("| %d MB | %s | %s | %s |" % (mb, "{:,}".format(lines), shown(w[0]), shown(n[0])))
    print("\nThe square law: each row's time over the 1 MB row's, beside the square of the size ratio.\n")
    print("| field | size squared | under Wine | native |")
    print("|---|---|---|---|")
    base_w, base_n = rows[0][2][0], rows[0][3][0]
    for mb, _, w, n in rows:
        print("| %d MB | %g | %.1f | %.1f |" % (mb, (mb / SIZES_MB[0]) ** 2, w[0] / base_w, n[0] / base_n))
    print("\n" + square_law(rows))
    print("\nThe tool's own lines:\n")
    for mb, _, w, n in rows:
        print("- %d MB under Wine: %s" % (mb, w[1]))
        print("- %d MB native: %s" % (mb, n[1]))


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(*sys.argv[1:])
