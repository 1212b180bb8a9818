"""Ranks the 256 byte values by how often they occur in bench/corpus/, our
own sample of the texts Omnis users split (CSV with CRLF, Windows and Unix
paths, key/value lists, markup, letters, everyday lists), and writes
split/byte_rank.inc: the table by which the SSE2 search filters on a
separator's two rarest bytes, so that few starts pass the filter.

A byte's rank is the number of distinct counts below its own count: bytes
that never occur share rank 0, and only the order matters.

usage: byte_rank.py [--check]   (--check: exit 1 if the committed table is not what the corpus gives)
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "bench", "corpus")
TABLE = os.path.join(HERE, "byte_rank.inc")


def table():
    counts = [0] * 256
    names = sorted(os.listdir(CORPUS))
    for name in names:
        with open(os.path.join(CORPUS, name), "rb") as f:
            for byte in f.read():
                counts[byte] += 1
    levels = sorted(set(counts))
    ranks = [min(levels.index(c), 255) for c in counts]
    lines = ["// Made by split/byte_rank.py from bench/corpus/ (%s); do not edit." % ", ".join(names),
             "// Rank of each byte value, 0 for the rarest; only the order matters."]
    for row in range(0, 256, 16):
        lines.append(" ".join("%3d," % r for r in ranks[row:row + 16]) + "  // 0x%02X" % row)
    return "\n".join(lines) + "\n"


def main():
    made = table()
    if sys.argv[1:] == ["--check"]:
        with open(TABLE) as f:
            if f.read() != made:
                sys.exit("byte_rank.inc is not what split/byte_rank.py makes of bench/corpus/; run it and commit")
        return
    if sys.argv[1:]:
        sys.exit(__doc__.strip().splitlines()[-1])
    with open(TABLE, "w") as f:
        f.write(made)


if __name__ == "__main__":
    main()
