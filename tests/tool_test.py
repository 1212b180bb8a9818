"""The try tool as the README shows it: output, escapes, notes and every
refusal, message by message.

usage: tool_test.py TOOL [--wine WINE --dll DLL]
  With --wine, TOOL is the Windows build, run under WINE, and is also run
  against DLL; non-ASCII arguments must arrive as their UTF-8 bytes.
"""
import os
import subprocess
import sys

PREFIX = "brantlecove-try: "


def run(cmd, args):
    env = dict(os.environ, WINEDEBUG="-all")
    p = subprocess.run(cmd + args, capture_output=True, env=env)
    return p.returncode, p.stdout.decode("utf-8", "replace").replace("\r\n", "\n"), \
        p.stderr.decode("utf-8", "replace").replace("\r\n", "\n")


def main():
    tool, wine, dll = sys.argv[1], None, None
    if "--wine" in sys.argv:
        wine = sys.argv[sys.argv.index("--wine") + 1]
        dll = sys.argv[sys.argv.index("--dll") + 1]
    cmd = [wine, tool] if wine else [tool]
    usage = "usage: brantlecove-try [--dll PATH] TEXT SEPARATOR [PIECE]\n" if wine else \
        "usage: brantlecove-try TEXT SEPARATOR [PIECE]\n"
    failures = []

    def expect(args, rc, out=None, err="", via=cmd):
        got = run(via, args)
        if got[0] != rc or (out is not None and got[1] != out) or got[2] != err:
            failures.append("%r: got exit %d, stdout %r, stderr %r; want exit %d, stdout %r, stderr %r"
                            % (args, got[0], got[1], got[2], rc, out, err))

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
    for args in [["only-one"], ["a", "b", "c", "d"], [], ["--dll"]] + ([] if wine else [["--dll", "x", "a", "b"]]):
        expect(args, 2, "", usage)

    got = run(cmd, ["--help"])
    if got[0] != 0 or not got[1].startswith(usage) or "\\xHH" not in got[1] or got[2]:
        failures.append("--help: exit %d, stdout %r, stderr %r" % got)

    if wine:  # the real DLL by path gives what the linked-in function gives
        expect(["--dll", dll, "a,b,c", ","], 0, next_abc)
        expect(["--dll", dll, "a,b,c", ",", "-1"], 0, 'piece "c"\n')

    for f in failures:
        print("tool: " + f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
