"""Sets the search table's quick rows for each tuning variant side by side:
our search's time as a ratio to the read pass, on the 64 KiB rows, best
path and portable path, and each variant's geometric mean over the rows
against the numbers as built.

usage: tune_report.py NAME=TABLE.md...   (the first is the numbers as built)
"""
import math
import sys


def rows(path):
    """{(text, separator): (ours, portable)} for the 64 KiB rows."""
    out = {}
    with open(path) as f:
        for line in f:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) < 7 or cells[2] != "64 KiB":
                continue
            out[(cells[0], cells[1])] = (float(cells[4].rstrip("x")), float(cells[6].rstrip("x")))
    return out


def main(args):
    if not args:
        sys.exit(__doc__.strip().splitlines()[-1])
    variants = [(a.split("=", 1)[0], rows(a.split("=", 1)[1])) for a in args]
    base = variants[0][1]
    keys = sorted(base, key=lambda k: (k[0], int(k[1])))
    for column, title in [(0, "ours, best path"), (1, "ours, portable path")]:
        print("### %s: time over the read pass, 64 KiB\n" % title)
        print("| text | separator | " + " | ".join(name for name, _ in variants) + " |")
        print("|---|---|" + "---|" * len(variants))
        for key in keys:
            print("| %s | %s | " % key + " | ".join("%.2f" % v[1][key][column] for v in variants) + " |")
        print("\n| geometric mean against as built | | " + " | ".join(
            "%.3f" % math.exp(sum(math.log(v[1][k][column] / base[k][column]) for k in keys) / len(keys))
            for v in variants) + " |\n")


if __name__ == "__main__":
    main(sys.argv[1:])
