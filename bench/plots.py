"""Draws the benchmark plots from the figures in a results folder, with gnuplot:

- search-wine.png: the DLL's search under Wine against a read pass and the
  peers, per separator length (from search-wine.md);
- calls.png: one whole call, and handing out every piece of a field, against
  the field's size, with a quadratic reference line (from calls-wine.md,
  report.md and scaling.csv);
- scaling.png: handing out every piece, native, with the reference line.

Each plot says whether its figures are the DLL under Wine or native through
the simulated host.

usage: plots.py RESULTS_DIR
"""
import csv
import os
import re
import subprocess
import sys

CLASSES = [("no_match", "no match"), ("csv", "CSV-like, commas and CRLF"), ("near_misses *", "near misses (adversarial)")]
SIZES = {"KiB": 1 << 10, "MiB": 1 << 20}


def seconds_ticks(low, high):
    """gnuplot tics at each power of ten between low and high seconds,
    labelled in the unit that fits (us, ms, s)."""
    ticks, e = [], -9
    while 10.0 ** e <= high * 10:
        t = 10.0 ** e
        if t >= low / 10:
            for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
                if t >= scale * 0.999:
                    ticks.append(f'"{t / scale:.0f} {unit}" {t:g}')
                    break
        e += 1
    return "set ytics (" + ", ".join(ticks) + ")"


def size_ticks(sizes):
    def name(n):
        for unit, div in (("MiB", 1 << 20), ("KiB", 1 << 10)):
            if n >= div and n % div == 0:
                return f"{n // div} {unit}"
        return f"{n} B"
    return "set xtics (" + ", ".join(f'"{name(n)}" {n}' for n in sizes) + ")"


def gnuplot(script):
    # gnuplot warns of log axes' inverse mappings on every run; only a
    # failure's messages are shown.
    done = subprocess.run(["gnuplot"], input=script.encode(), capture_output=True)
    if done.returncode != 0:
        sys.exit("gnuplot failed:\n" + done.stderr.decode(errors="replace"))


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def search_wine(results, out):
    """Rows of 1 MiB texts (of 64 KiB after a --quick run): read pass in
    us, then each searcher as a ratio."""
    data = {}
    with open(os.path.join(results, "search-wine.md")) as f:
        rows = [c for c in map(cells, f) if len(c) >= 9 and c[2] in ("1 MiB", "64 KiB")]
    size = "1 MiB" if any(c[2] == "1 MiB" for c in rows) else "64 KiB"
    for c in rows:
        if c[2] == size:
            read = float(c[3].split()[0]) * 1e-6
            ratio = [None if x == "-" else float(x.rstrip("x")) * read for x in (c[4], c[6], c[7], c[8])]
            data[(c[0], int(c[1]))] = [read] + ratio
    seps = sorted({s for _, s in data})  # as the table gives them (search_table.cpp's kSepLens)
    table = os.path.join(out, "search-wine.dat")
    with open(table, "w") as f:
        for cls, _ in CLASSES:
            f.write(f"# {cls}: separator read ours portable memchr string_view (seconds)\n")
            for i, s in enumerate(seps):
                row = data[(cls, s)]
                f.write(" ".join([str(i), str(s)] + ["NaN" if v is None else f"{v:.6g}" for v in row]) + "\n")
            f.write("\n\n")
    every = [v for cls, _ in CLASSES for s in seps for v in data[(cls, s)] if v]
    panels = []
    for block, (cls, title) in enumerate(CLASSES):
        panels.append(f"""
set title "{title}"
plot '{table}' index {block} using 1:4 with linespoints lw 2 pt 7 title "the DLL's search", \\
     '' index {block} using 1:3 with linespoints dt 2 lw 2 pt 1 lc rgb 'black' title 'read pass (every 16-byte block once)', \\
     '' index {block} using 1:5 with linespoints pt 4 title 'portable path (the DLL before SSE2)', \\
     '' index {block} using 1:7 with linespoints pt 6 title 'std::string_view::find', \\
     '' index {block} using 1:6 with points pt 9 ps 1.5 title 'msvcrt memchr (1 byte only)'
""")
    png = os.path.join(out, "search-wine.png")
    gnuplot(f"""
set terminal pngcairo noenhanced size 1200,520 font ',10'
set output '{png}'
set multiplot layout 1,3 title "The DLL's search under Wine: the i686 build, compiled as the DLL is, on texts of {size}\\n\
time of one search, the median of 5 runs (lower is faster)"
set logscale y 10
{seconds_ticks(min(every), max(every))}
set xtics ({", ".join(f'"{s}" {i}' for i, s in enumerate(seps))})
set xrange [-0.3:{len(seps) - 0.7}]
set yrange [{min(every) / 2:g}:{max(every) * 6:g}]
set xlabel 'separator length (bytes)'
set ylabel 'time per search'
set grid
set key top left font ',8' spacing 0.9
{"".join(panels)}
unset multiplot
""")
    os.remove(table)
    return png


def size_rows(path, columns):
    """The rows of a markdown table that start with a field size, as the size
    in bytes and the next columns' times in seconds (cells "12.3 us")."""
    rows = []
    with open(path) as f:
        for line in f:
            c = cells(line)
            m = re.fullmatch(r"(\d+) (KiB|MiB)", c[0]) if c else None
            if m and len(c) > columns and c[1].endswith("us"):
                rows.append([int(m.group(1)) * SIZES[m.group(2)]] + [float(x.split()[0]) * 1e-6 for x in c[1:columns + 1]])
    return rows


def calls_wine(results):  # size, host's copies, next-piece call, piece-N call
    return size_rows(os.path.join(results, "calls-wine.md"), 3)


def calls_native(results):  # size, baseline, protocol floor, next-piece call, piece-N call
    return size_rows(os.path.join(results, "report.md"), 4)


def scaling(results):
    with open(os.path.join(results, "scaling.csv")) as f:
        return [[float(x) for x in r] for r in list(csv.reader(f))[1:]]  # size, pieces, next-piece, piece-N


def write(path, rows):
    with open(path, "w") as f:
        for r in rows:
            f.write(" ".join(f"{v:.6g}" for v in r) + "\n")


def every_piece_plot(scale, table, title_extra=""):
    """The plot commands for handing out every piece, with the quadratic
    reference through the largest field's next-piece time."""
    big = scale[-1]
    k = big[2] / (big[0] ** 2)
    return f"""
set title "Handing out every piece of a field, pieces of 1000 bytes{title_extra}\\n\
native (x86-64) through the simulated host; P = the field's number of pieces"
plot '{table}' using 1:3 with linespoints lw 2 pt 7 title 'next-piece mode: calls until the field is empty', \\
     '' using 1:4 with linespoints pt 5 title 'piece-N mode: pieces N = 1 to P, one call each', \\
     {k:.6g} * x**2 with lines dt 2 lc rgb 'black' title 'size squared, through the largest next-piece figure'
"""


def calls_plot(results, out):
    wine, native, scale = calls_wine(results), calls_native(results), scaling(results)
    t_wine, t_native, t_scale = (os.path.join(out, n) for n in ("calls-wine.dat", "calls-native.dat", "scaling.dat"))
    write(t_wine, wine)
    write(t_native, native)
    write(t_scale, scale)
    one = [v for r in wine for v in r[1:]] + [v for r in native for v in r[1:]]
    every = [v for r in scale for v in r[2:]]
    sizes = sorted({r[0] for r in wine} | {r[0] for r in native})
    png = os.path.join(out, "calls.png")
    gnuplot(f"""
set terminal pngcairo noenhanced size 1200,520 font ',10'
set output '{png}'
set multiplot layout 1,2 title "Whole calls against the field's size: the median of 5 runs (Wine), of 3 (native)"
set logscale xy
set grid
set key top left font ',8' spacing 0.9
set xlabel "field size"
set ylabel 'time'
{size_ticks([int(s) for s in sizes])}
{seconds_ticks(min(one), max(one))}
set yrange [{min(one) / 2:g}:{max(one) * 20:g}]
set xrange [{sizes[0] / 1.5:g}:{sizes[-1] * 1.5:g}]
set title "One call on a field whose one separator lies halfway\\n\
the DLL under Wine (i686), and native through the simulated host"
plot '{t_wine}' using 1:3 with linespoints lw 2 pt 7 lc 1 title 'DLL under Wine: next-piece call', \\
     '' using 1:4 with linespoints pt 5 lc 2 title 'DLL under Wine: piece-N call (N = 2)', \\
     '' using 1:2 with linespoints dt 2 pt 1 lc 3 title "Wine: the host's own copies of field, piece, rest", \\
     '{t_native}' using 1:4 with linespoints pt 6 lc 1 title 'native: next-piece call', \\
     '' using 1:5 with linespoints pt 4 lc 2 title 'native: piece-N call', \\
     '' using 1:3 with linespoints dt 2 pt 2 lc 3 title "native: the protocol floor (the host's copies)"
{size_ticks([int(r[0]) for r in scale])}
{seconds_ticks(min(every), max(every))}
set yrange [{min(every) / 2:g}:{max(every) * 20:g}]
set xrange [{scale[0][0] / 1.5:g}:{scale[-1][0] * 1.5:g}]
{every_piece_plot(scale, t_scale)}
unset multiplot
""")
    png2 = os.path.join(out, "scaling.png")
    gnuplot(f"""
set terminal pngcairo noenhanced size 800,520 font ',10'
set output '{png2}'
set logscale xy
set grid
set key top left font ',9'
set xlabel "field size"
set ylabel 'time to hand out every piece'
{size_ticks([int(r[0]) for r in scale])}
{seconds_ticks(min(every), max(every))}
set yrange [{min(every) / 2:g}:{max(every) * 20:g}]
set xrange [{scale[0][0] / 1.5:g}:{scale[-1][0] * 1.5:g}]
{every_piece_plot(scale, t_scale)}
""")
    for t in (t_wine, t_native, t_scale):
        os.remove(t)
    return png, png2


def main(results):
    for png in [search_wine(results, results), *calls_plot(results, results)]:
        print(f"wrote {png}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(sys.argv[1])
