"""The try tool as the README shows it: output, escapes, notes and every
refusal, message by message.

usage: tool_test.py TOOL [--wine WINE --dll DLL]
  With --wine, TOOL is the Windows build, run under WINE, and is also run
  against DLL; non-ASCII arguments must arrive as their UTF-8 bytes.
"""
import os
import re
import subprocess
import sys
import tempfile

PREFIX = "brantlecove-try: "


def run(cmd, args, stdin=None):
    env = dict(os.environ, WINEDEBUG="-all")
    p = subprocess.run(cmd + args, capture_output=True, env=env, input=stdin)
    return p.returncode, p.stdout.decode("utf-8", "replace").replace("\r\n", "\n"), \
        p.stderr.decode("utf-8", "replace").replace("\r\n", "\n")


def SimEscape(text):
    """The tool's escaping (simhost.cpp's SimEscape): backslash and double
    quote escaped, printable ASCII as is, any other byte as \\xHH."""
    data = text.encode("utf-8", "surrogateescape") if isinstance(text, str) else text
    return "".join("\\" + chr(b) if b in b'\\"' else chr(b) if 0x20 <= b < 0x7F else "\\x%02X" % b for b in data)


def main():
    tool, wine, dll = sys.argv[1], None, None
    if "--wine" in sys.argv:
        wine = sys.argv[sys.argv.index("--wine") + 1]
        dll = sys.argv[sys.argv.index("--dll") + 1]
    cmd = [wine, tool] if wine else [tool]
    usage = ("usage: brantlecove-try [OPTIONS] TEXT SEPARATOR [PIECE]\n"
             "       brantlecove-try [OPTIONS] --text-file PATH SEPARATOR [PIECE]\n")
    failures = []

    def expect(args, rc, out=None, err="", via=cmd, stdin=None):
        got = run(via, args, stdin)
        matches = out.fullmatch(got[1]) if hasattr(out, "fullmatch") else out is None or got[1] == out
        if got[0] != rc or not matches or got[2] != err:
            failures.append("%r: got exit %d, stdout %r, stderr %r; want exit %d, stdout %r, stderr %r"
                            % ([a[:40] for a in args], got[0], got[1][:200], got[2], rc, out, err))

    def rows(*calls):  # next-piece output: the outcome, then the field after it
        return "".join("%-24s field %s\n" % call for call in calls)

    # What the README shows.
    next_abc = rows(('piece "a"', '"b,c"'), ('piece "b"', '"c"'), ('piece "c"', '""'))
    expect(["a,b,c", ","], 0, next_abc)
    expect(["a,b,c", ",", "2"], 0, 'piece "b"\n')
    expect(["a,b,", ",", "3"], 0, "empty result\n")
    expect(["a,,b", ",", "2"], 0, 'piece ""\n')
    expect(["x,\x01", ",", "-1"], 0, 'piece "\\x01"\n')
    # A call that leaves the field as it was ends the run.
    expect(["abc", "\\0"], 0, rows(("empty result", '"abc"')),
           PREFIX + 'note: the host passes SEPARATOR only up to its first NUL, so the function sees ""\n')
    # Escapes in, escapes out: the output pastes back as input.
    expect(['a\\"b,c\\\\d', ","], 0, rows(('piece "a\\"b"', '"c\\\\d"'), ('piece "c\\\\d"', '""')))
    expect(["a\\x2Cb\\tc", "\\x2c", "2"], 0, 'piece "b\\x09c"\n')
    # Every byte value, as the tool escapes it and as this test does; "ba"
    # is no two neighbouring bytes of the run.
    every_byte = bytes(range(256))
    expect(["".join("\\x%02X" % b for b in every_byte), "ba", "1"], 0, 'piece "%s"\n' % SimEscape(every_byte))
    # Non-ASCII arguments are their UTF-8 bytes, natively and under Wine.
    expect(["\u00e9,\u00fc", ",", "1"], 0, 'piece "\\xC3\\xA9"\n')
    expect(["\u65e5\u672c,\u8a9e", ",", "2"], 0, 'piece "\\xE8\\xAA\\x9E"\n')
    # What the host does to a separator, said.
    expect(["a,b", ",\\0xyz", "2"], 0, 'piece "b"\n',
           PREFIX + 'note: the host passes SEPARATOR only up to its first NUL, so the function sees ","\n')
    sep30 = "0123456789abcdefghijklmnopqrst"
    expect(["x" + sep30[:23] + "y", sep30, "2"], 0, 'piece "y"\n',
           PREFIX + 'note: the host passes at most 23 bytes of SEPARATOR, so the function sees "%s"\n' % sep30[:23])
    # PIECE: what the host can pass.
    for piece, want in [("+2", 'piece "b"\n'), ("-1", 'piece "c"\n'), ("1.9", 'piece "a"\n'), (".5", "empty result\n"),
                        ("2.", 'piece "b"\n'), ("nan", "empty result\n"), ("-inf", "empty result\n"),
                        ("0", "empty result\n")]:
        expect(["a,b,c", ",", piece], 0, want)

    # TEXT from standard input or a file, byte for byte; the output forms
    # for large texts; -- before a TEXT that looks like an option.
    pieces_abc = 'piece "a"\npiece "b"\npiece "c"\n'
    expect(["--pieces", "a,b,c", ","], 0, pieces_abc)
    expect(["--count", "a,b,c", ","], 0, re.compile(r"3 calls, 3 pieces of 3 bytes in all, [0-9.e+]+ us per call\n"))
    expect(["-", ","], 0, rows(('piece "a\\x00b"', '"c\\x0D\\x0A"'), ('piece "c\\x0D\\x0A"', '""')),
           stdin=b"a\0b,c\r\n")
    expect(["--", "--help", ","], 0, rows(('piece "--help"', '""')))
    expect(["--", "-", ","], 0, rows(("empty result", '""')), stdin=b"")
    with tempfile.TemporaryDirectory() as tmp:
        small, big = os.path.join(tmp, "small.txt"), os.path.join(tmp, "big.txt")
        with open(small, "wb") as f:
            f.write(b"a\r\n\0\r\nb")
        expect(["--pieces", "--text-file", small, "\\r\\n"], 0, 'piece "a"\npiece "\\x00"\npiece "b"\n')
        expect(["--text-file", small, "\\r\\n", "-1"], 0, 'piece "b"\n')
        piece = b"y" * (2 ** 20 - 1)
        with open(big, "wb") as f:  # 16 MiB
            f.write((piece + b",") * 16)
        expect(["--count", "--text-file", big, ","], 0,
               re.compile(r"16 calls, 16 pieces of 16777200 bytes in all, [0-9.e+]+ us per call\n"))
        expect(["--count", "--text-file", big, ",", "16"], 0,
               re.compile(r"1 call, 1 piece of 1048575 bytes in all, [0-9.e+]+ us per call\n"))
        expect(["--pieces", "--text-file", big, ",", "3"], 0, 'piece "%s"\n' % piece.decode())
        # A TEXT longer than a handle text can carry is refused before any
        # call, never cut to 32 bits: sparse files, so no disk is spent.
        for size in [2 ** 32 + 3, 2 ** 31 - 4]:
            huge = os.path.join(tmp, "huge-%d.txt" % size)
            with open(huge, "wb") as f:
                f.truncate(size - 3)
                f.seek(size - 3)
                f.write(b"a,b")
            expect(["--text-file", huge, ",", "1"], 2, "",
                   PREFIX + "TEXT: %d bytes, more than the 2147483643 a handle text can carry\n" % size)
            os.remove(huge)
        if wine:
            # Under Wine the address space runs out first: an endless TEXT is
            # refused in one line, whether a file or standard input.
            half = os.path.join(tmp, "half-gib.txt")  # sparse too
            with open(half, "wb") as f:
                f.truncate(2 ** 29)
            # Half a GiB reads, but the host's copies would not fit.
            expect(["--text-file", half, ",", "1"], 2, "", PREFIX + "TEXT: 536870912 bytes, more than the simulated"
                   " host can hold in this process's memory\n")
            for args, stdin in [(["--text-file", "/dev/zero", ","], None), (["-", ","], "/dev/zero")]:
                env = dict(os.environ, WINEDEBUG="-all")
                with open(stdin or os.devnull, "rb") as source:
                    p = subprocess.run(cmd + args, stdin=source, capture_output=True, env=env, timeout=120)
                err = p.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
                if p.returncode != 2 or p.stdout or not err.startswith(PREFIX) or err.count("\n") != 1:
                    failures.append("%r from %s: got exit %d, stdout %r, stderr %r; want exit 2 and one line"
                                    % (args, stdin, p.returncode, p.stdout[:100], err[:300]))
        missing = os.path.join(tmp, "missing.txt")
        expect(["--text-file", missing, ","], 2, "",
               PREFIX + '--text-file: cannot read "%s": No such file or directory\n' % SimEscape(missing))

    # Refusals: one line each, naming the argument and the byte.
    for args, message in [
        (["a\\q", ","], 'TEXT: bad escape "\\\\q" at byte 1'),
        (["a\\x4", ","], 'TEXT: bad escape "\\\\x4" at byte 1'),
        (["abc\\", ","], 'TEXT: bad escape "\\\\" at byte 3'),
        (["a,b", "\\z"], 'SEPARATOR: bad escape "\\\\z" at byte 0'),
        (["a,b", ",", " 2"], 'PIECE: bad number " 2" at byte 0'),
        (["a,b", ",", "2 "], 'PIECE: bad number "2 " at byte 1'),
        (["a,b", ",", "0x2"], 'PIECE: bad number "0x2" at byte 1'),
        (["a,b", ",", "1e3"], 'PIECE: bad number "1e3" at byte 1'),
        (["a,b", ",", ""], 'PIECE: bad number "" at byte 0'),
        (["a,b", ",", "-"], 'PIECE: bad number "-" at byte 1'),
    ]:
        expect(args, 2, "", PREFIX + message + "\n")
    for args in [["only-one"], ["a", "b", "c", "d"], [], ["--dll"], ["--bogus", "a", "b"], ["--text-file"],
                 ["--text-file", "f", "a", "b", "c"], ["--", "a"]] + ([] if wine else [["--dll", "x", "a", "b"]]):
        expect(args, 2, "", usage)

    got = run(cmd, ["--help"])
    if got[0] != 0 or not got[1].startswith(usage) or got[2] or \
            any(s not in got[1] for s in ["\\xHH", "--text-file", "--pieces", "--count", "Exit status", "32767"]):
        failures.append("--help: exit %d, stdout %r, stderr %r" % got)

    if wine:  # the real DLL by path gives what the linked-in function gives
        expect(["--dll", dll, "a,b,c", ","], 0, next_abc)
        expect(["--dll", dll, "a,b,c", ",", "-1"], 0, 'piece "c"\n')
        expect(["--dll", "nonexist.dll", "a,b", ","], 1, "", PREFIX + "cannot load nonexist.dll (error 126)\n")

    for f in failures:
        print("tool: " + f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
