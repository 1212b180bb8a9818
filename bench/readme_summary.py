"""Prints the README's tables of the adversarial, dense-match and
short-field runs, natively and under Wine, from bench/results/: each
family's worst row on each path, the cost per match, and one search on a
short field and a piece-N call under Wine for lengths 1, 2, 3, 8 and
23.

usage: readme_summary.py RESULTS_DIR
"""
import os
import sys

SHORT_LENGTHS = ["1", "2", "3", "8", "23"]


def tables(path):
    """Every markdown table of the file: a list of (header cells, rows of cells)."""
    found, header, rows = [], None, []
    with open(path) as f:
        for line in f:
            if not line.startswith("|"):
                if header:
                    found.append((header, rows))
                header, rows = None, []
                continue
            c = [x.strip() for x in line.strip().strip("|").split("|")]
            if header is None:
                header = c
            elif not set(line.strip()) <= set("|-"):
                rows.append(c)
    if header:
        found.append((header, rows))
    return found


def table_with(path, first):
    """The file's first table whose header begins with these cells."""
    for header, rows in tables(path):
        if header[:len(first)] == first:
            return header, rows
    sys.exit("%s: no table headed %s" % (path, " | ".join(first)))


def adversarial(results):
    print("| family | path | Wine: worst over read pass (best reference there) | Wine: worst over best reference "
          "| Wine: rows over | native: worst over read pass (best reference there) | native: worst over best "
          "reference | native: rows over |")
    print("|---|---|---|---|---|---|---|---|")
    got = {}
    for where in ("wine", "native"):
        header, rows = table_with(os.path.join(results, "adversarial-%s.md" % where), ["family", "path"])
        for r in rows:
            got.setdefault((r[0], r[1]), {})[where] = r
    for (family, path), by in got.items():
        cells = []
        for where in ("wine", "native"):
            r = by.get(where)
            cells += ["-"] * 3 if r is None else ["%s (%s)" % (r[3], r[5]), r[6], "%s of %s" % (r[8], r[2])]
        print("| %s | %s | %s |" % (family, path, " | ".join(cells)))
    print()


def dense(results):
    print("| separator | Wine: ns per match, back to back / pieces of 64 (best reference) | Wine: worst over best "
          "reference | native: ns per match, back to back / pieces of 64 (best reference) | native: worst over best "
          "reference |")
    print("|---|---|---|---|---|")
    got = {}
    for where in ("wine", "native"):
        header, rows = table_with(os.path.join(results, "dense-%s.md" % where), ["separator", "piece"])
        fastest = next(i for i, h in enumerate(header) if h.startswith("ours") and h.endswith(fastest_path(results, where)))
        refs = [i for i, h in enumerate(header) if i > 2 and not h.startswith("ours") and i < len(header) - 2]
        for r in rows:
            best = min(float(r[i]) for i in refs)
            entry = got.setdefault(r[0], {}).setdefault(where, {"worst": 0.0})
            entry["worst"] = max(entry["worst"], float(r[-2].rstrip("x")))
            if r[1] in ("0", "64"):
                entry[r[1]] = "%s (%.2f)" % (r[fastest], best)
    for m, by in got.items():
        cells = []
        for where in ("wine", "native"):
            e = by.get(where, {})
            cells += ["%s / %s" % (e.get("0", "-"), e.get("64", "-")), "%.2fx" % e.get("worst", 0)]
        print("| %s | %s |" % (m, " | ".join(cells)))
    print()


def fastest_path(results, where):
    """The name of the fastest path, as the adversarial table marks it."""
    header, rows = table_with(os.path.join(results, "adversarial-%s.md" % where), ["family", "path"])
    for r in rows:
        if r[1].endswith(" (fastest)"):
            return r[1][:-len(" (fastest)")]
    sys.exit("no fastest path in adversarial-%s.md" % where)


def short(results):
    print("| separator | match | native: ours / the better of memmem and string_view::find (ns) | native: over it "
          "| Wine: ours / string_view::find (ns) | Wine: over it |")
    print("|---|---|---|---|---|---|")
    got = {}
    for where in ("native", "wine"):
        header, rows = table_with(os.path.join(results, "short-%s.md" % where), ["separator", "match"])
        fastest = header.index("ours, " + fastest_path(results, where))
        bars = [header.index(h) for h in ("memmem", "string_view::find") if h in header]
        for r in rows:
            if r[0] in SHORT_LENGTHS:
                bar = min(float(r[i]) for i in bars)
                got.setdefault((r[0], r[1]), {})[where] = ["%s / %.1f" % (r[fastest], bar), r[-2]]
    for (m, place), by in got.items():
        print("| %s | %s | %s |" % (m, place, " | ".join(by.get("native", ["-", "-"]) + by.get("wine", ["-", "-"]))))
    print()


def calls(results):
    header, rows = table_with(os.path.join(results, "calls-wine.md"), ["separator", "piece-N call"])
    rows = [r for r in rows if r[0] in SHORT_LENGTHS]
    print("| separator | " + " | ".join(r[0] for r in rows) + " |")
    print("|---|" + "---|" * len(rows))
    print("| piece-N call under Wine | " + " | ".join("%s (%s)" % (r[1], r[2]) for r in rows) + " |")
    print()


def main(results):
    print("adversarial families, first match at the end:\n")
    adversarial(results)
    print("every match:\n")
    dense(results)
    print("one search on a short field:\n")
    short(results)
    print("a piece-N call on a short field, by the separator's length:\n")
    calls(results)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(sys.argv[1])
