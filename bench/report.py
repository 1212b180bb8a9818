"""Turns the native call benchmark's JSON into ratio tables and a scaling CSV,
then has plots.py draw the plots.

usage: report.py BENCH.json OUT_DIR
"""
import collections
import csv
import json
import math
import os
import subprocess
import sys


def load(path):
    with open(path) as f:
        data = json.load(f)
    times = {}
    counters = {}
    data["context"]["repetitions"] = max(b.get("repetitions", 1) for b in data["benchmarks"])
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(f"benchmark failed: {b['name']}: {b.get('error_message')}")
        # With repetitions, only the median counts: a VM's timings are noisy.
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("run_type") == "iteration" and b.get("repetitions", 1) > 1:
            continue
        parts = b["run_name"].split("/")
        parts = [p for p in parts if not p.startswith("min_time") and p not in ("manual_time",)]
        key = tuple(parts)
        unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        times[key] = b["real_time"] * unit
        if "pieces" in b:
            counters[key] = b["pieces"]
    return data["context"], times, counters


def size_name(n):
    n = int(n)
    for unit, div in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if n >= div and n % div == 0:
            return f"{n // div} {unit}"
    return f"{n} B"


def call_table(times):
    sizes = sorted({int(k[2]) for k in times if k[0] == "call"})
    print("## One call through the simulated host, as a ratio to memmem + memmove of the rest\n")
    print("The protocol floor adds the copies the host itself must make (the field into our handle, "
          "the piece and the rest out of ours).\n")
    print("| field | baseline | protocol floor | next-piece call | piece-N call | next-piece / floor |")
    print("|---|---|---|---|---|---|")
    for n in sizes:
        base = times[("call", "baseline", str(n))]
        floor = times[("call", "protocol_floor", str(n))]
        nxt = times[("call", "next_piece", str(n))]
        pn = times[("call", "piece_n", str(n))]
        print(f"| {size_name(n)} | {base * 1e6:.2f} us | {floor * 1e6:.2f} us ({floor / base:.1f}x) | "
              f"{nxt * 1e6:.2f} us ({nxt / base:.1f}x) | {pn * 1e6:.2f} us ({pn / base:.1f}x) | {nxt / floor:.1f}x |")
    print()


def exponent(sizes, seconds):
    """The least-squares slope of log(time) against log(size)."""
    xs = [math.log(n) for n in sizes]
    ys = [math.log(t) for t in seconds]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


def scaling(times, counters, out_dir):
    sizes = sorted({int(k[2]) for k in times if k[0] == "scaling"})
    csv_path = os.path.join(out_dir, "scaling.csv")
    print("## Handing out every piece of a field (pieces of 1000 bytes)\n")
    print("| field | pieces | next-piece total | piece-N total |")
    print("|---|---|---|---|")
    nxt_all, pn_all = [], []
    with open(csv_path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["field_bytes", "pieces", "next_piece_seconds", "piece_n_seconds"])
        for n in sizes:
            nxt = times[("scaling", "next_piece", str(n))]
            pn = times[("scaling", "piece_n", str(n))]
            nxt_all.append(nxt)
            pn_all.append(pn)
            pieces = int(counters[("scaling", "next_piece", str(n))])
            w.writerow([n, pieces, f"{nxt:.6g}", f"{pn:.6g}"])
            print(f"| {size_name(n)} | {pieces} | {nxt * 1e3:.3f} ms | {pn * 1e3:.3f} ms |")
    big = [i for i, n in enumerate(sizes) if n >= 64 << 10]
    print(f"\nFrom 64 KiB up the time grows as size^{exponent([sizes[i] for i in big], [nxt_all[i] for i in big]):.2f} "
          f"in next-piece mode and size^{exponent([sizes[i] for i in big], [pn_all[i] for i in big]):.2f} in piece-N "
          "mode (least squares on log-log).\n")
    print(f"wrote {csv_path}")


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


def main():
    context, times, counters = load(sys.argv[1])
    out_dir = sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    machine = f"{cpu_model()}, {context.get('num_cpus')} CPUs"
    print(f"machine: {machine} at {context.get('mhz_per_cpu')} MHz, "
          f"{context.get('date')}; each figure the median of {context.get('repetitions', 1) or 1} runs\n")
    call_table(times)
    scaling(times, counters, out_dir)
    # The plots read this report and the Wine results beside it.
    sys.stdout.flush()
    with open(os.devnull, "w") as quiet:
        subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "plots.py"), out_dir],
                       check=True, stdout=quiet)


if __name__ == "__main__":
    main()
