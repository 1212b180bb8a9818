"""Prints the README's two tables of the search under Wine from
bench/results/search-wine.md: our time over the read pass, and over the
fastest peer, on texts of 64 KiB / 1 MiB.

usage: readme_tables.py SEARCH_WINE_MD
"""
import sys

LABELS = [("at_end", "separator at the end"), ("no_match", "no match"), ("csv", "CSV-like, commas and CRLF"),
          ("first_byte_every_2nd *", "first byte every 2nd *"), ("first_byte_every_4th *", "first byte every 4th *"),
          ("near_misses *", "near misses *"), ("periodic *", "periodic ('aaa…' and 'aa…ab') *")]


def main(path):
    cells = {}
    seps = []  # the separator lengths, as the table gives them (search_table.cpp's kSepLens)
    with open(path) as f:
        for line in f:
            c = [x.strip() for x in line.strip().strip("|").split("|")]
            if len(c) >= 6 and c[2] in ("64 KiB", "1 MiB"):
                cells[(c[0], c[1], c[2])] = (c[4].rstrip("x"), c[5].rstrip("x"))
                if c[1] not in seps:
                    seps.append(c[1])
    for column, title in [(0, "over the read pass"), (1, "over the fastest peer")]:
        print("%s:\n" % title)
        print("| text | " + " | ".join("1 byte" if s == "1" else s + " bytes" for s in seps) + " |")
        print("|---|" + "---|" * len(seps))
        for cls, label in LABELS:
            row = []
            for s in seps:
                if s == "1" and cls.startswith("first_byte"):
                    row.append("(match at 0)")
                else:
                    row.append("%s / %s" % (cells[(cls, s, "64 KiB")][column], cells[(cls, s, "1 MiB")][column]))
            print("| %s | %s |" % (label, " | ".join(row)))
        print()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(sys.argv[1])
