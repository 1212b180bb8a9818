"""The try tool as the README shows it: output, escapes, notes and every
refusal, message by message.

usage: tool_test.py TOOL [--wine WINE --dll DLL]
  With --wine, TOOL is the Windows build, run under WINE, and is also run
  against DLL; non-ASCII arguments must arrive as their UTF-8 bytes.
"""
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import time

PREFIX = "brantlecove-try: "
# The tool's clock runs at this many seconds per MB of field a call starts
# on when BRANTLECOVE_TRY_PACE says so: every run here sets it, so that no
# figure, note or progress line depends on the machine's speed or load.
PACE = "BRANTLECOVE_TRY_PACE"


def limit(name):
    """One of the argument limits, from the one place that sets it."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "split", "brantlecove.h")
    with open(header) as f:
        found = re.search(r"\b%s = ([0-9]+)\b" % name, f.read())
    if not found:
        sys.exit("tool_test.py: no %s in %s" % (name, header))
    return int(found.group(1))


SEP_MAX = limit("SepMax")
# A time as the tool writes it: three figures at most, in the unit it fits.
TIME = r"([1-9][0-9]{2}|[1-9][0-9]\.[0-9]|[0-9]\.[0-9]{2}) (us|ms|s)"


def environment(pace="0.001"):
    return dict(os.environ, WINEDEBUG="-all", **{PACE: pace})


def run(cmd, args, stdin=None, pace="0.001"):
    p = subprocess.run(cmd + args, capture_output=True, env=environment(pace), input=stdin)
    return p.returncode, p.stdout.decode("utf-8", "replace").replace("\r\n", "\n"), \
        p.stderr.decode("utf-8", "replace").replace("\r\n", "\n")


def SimEscape(text):
    """The tool's escaping (simhost.cpp's SimEscape): backslash and double
    quote escaped, printable ASCII as is, any other byte as \\xHH."""
    data = text.encode("utf-8", "surrogateescape") if isinstance(text, str) else text
    return "".join("\\" + chr(b) if b in b'\\"' else chr(b) if 0x20 <= b < 0x7F else "\\x%02X" % b for b in data)


def clip(text, limit=60):
    """A text as Python would write it, cut to about limit characters."""
    return repr(text) if len(text) <= limit else repr(text[:limit]) + "...(%d in all)" % len(text)


def difference(what, got, want):
    """One short phrase for how got differs from want, a text or a pattern:
    where they part, and a little of each from there."""
    if hasattr(want, "fullmatch"):
        return "%s %s does not match the pattern" % (what, clip(got))
    at = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w), min(len(got), len(want)))
    start = max(0, at - 10)
    return "%s differs from character %d: got %s, want %s" % (what, at, clip(got[start:], 40), clip(want[start:], 40))


def shown_args(args):
    """The arguments as a user would type them, temporary folders left out."""
    return " ".join(os.path.basename(a) if a.startswith(tempfile.gettempdir()) else a[:30] for a in args)


def pe_dll(machine):
    """A DLL of one section whose entry returns TRUE and that exports
    nothing, for the i386 (PE32) or x86-64 (PE32+) processor, made from
    scratch: the 32-bit one shows that the image loads at all."""
    wide = machine == 0x8664
    code = b"\xb8\x01\x00\x00\x00\xc3" if wide else b"\xb8\x01\x00\x00\x00\xc2\x0c\x00"  # return TRUE
    dll, executable, large_address, relocs_stripped = 0x2000, 0x0002, 0x0020, 0x0001
    coff = struct.pack("<HHIIIHH", machine, 1, 0, 0, 0, 240 if wide else 224,
                       dll | executable | (large_address if wide else relocs_stripped))
    head = struct.pack("<HBBIIIII", 0x20B if wide else 0x10B, 14, 0, 0x200, 0, 0, 0x1000, 0x1000)
    head += struct.pack("<Q", 0x180000000) if wide else struct.pack("<II", 0x1000, 0x10000000)
    head += struct.pack("<IIHHHHHHIIIIHH", 0x1000, 0x200, 6, 0, 0, 0, 6, 0, 0, 0x2000, 0x200, 0, 2, 0x0100)
    head += struct.pack("<QQQQII" if wide else "<IIIIII", 0x100000, 0x1000, 0x100000, 0x1000, 0, 16) + bytes(16 * 8)
    section = struct.pack("<8sIIIIIIHHI", b".text", len(code), 0x1000, 0x200, 0x200, 0, 0, 0, 0, 0x60000020)
    headers = b"MZ" + bytes(0x3A) + struct.pack("<I", 0x40) + b"PE\0\0" + coff + head + section
    return headers.ljust(0x200, b"\0") + code.ljust(0x200, b"\0")


def watch(cmd, args, want, on_terminal, ignored="$^", pace="0.001"):
    """What the tool writes to stderr (a pipe, or a terminal) until want
    matches it, with what matches ignored left out, the tool ends, or 60 s
    pass; then the tool is stopped. Wine draws on a terminal with escape sequences, which
    are left out, and line ends are read as LF."""
    def text(seen):
        return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", seen).decode("utf-8", "replace").replace("\r\n", "\n")

    def read(main, seen, timeout):  # and whether it read, waited in vain, or found the end
        if not select.select([main], [], [], timeout)[0]:
            return seen, "quiet"
        try:
            chunk = os.read(main, 1 << 16)
        except OSError:  # the terminal's other end closed
            chunk = b""
        return seen + chunk, "read" if chunk else "closed"

    env = environment(pace)
    # Under Wine, a server that the watched program started would be in its
    # session and stopped with it: have one running first.
    subprocess.run(cmd + ["--help"], capture_output=True, env=env)
    main, other = pty.openpty() if on_terminal else os.pipe()
    # A session of its own, so that the stop reaches Wine's process too.
    p = subprocess.Popen(cmd + args, stdout=subprocess.DEVNULL, stderr=other, env=env, start_new_session=True)
    os.close(other)
    seen, state, start = b"", "quiet", time.time()
    end = start + 60
    try:
        while state != "closed" and time.time() < end and not want.search(re.sub(ignored, "", text(seen))):
            seen, state = read(main, seen, 1)
        while state == "read":
            seen, state = read(main, seen, 0)
        if not seen:  # say what happened instead
            return "(nothing in %.1f s; exit status %r)" % (time.time() - start, p.poll())
    finally:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
        os.close(main)
    return text(seen)


def main():
    tool, wine, dll = sys.argv[1], None, None
    if "--wine" in sys.argv:
        wine = sys.argv[sys.argv.index("--wine") + 1]
        dll = sys.argv[sys.argv.index("--dll") + 1]
    cmd = [wine, tool] if wine else [tool]
    usage = ("usage: brantlecove-try [OPTIONS] TEXT SEPARATOR [PIECE]\n"
             "       brantlecove-try [OPTIONS] --text-file PATH SEPARATOR [PIECE]\n")
    failures = []

    def fail(message, depth=0):
        """A failure, one short line: the test's line, then what differed."""
        failures.append("tool_test.py:%d: %s" % (sys._getframe(depth + 1).f_lineno, message))

    def expect(args, rc, out=None, err="", via=cmd, stdin=None, pace="0.001"):
        got = run(via, args, stdin, pace)
        matches = out.fullmatch(got[1]) if hasattr(out, "fullmatch") else out is None or got[1] == out
        err_matches = err.fullmatch(got[2]) if hasattr(err, "fullmatch") else got[2] == err
        said = ["exit %d, want %d" % (got[0], rc)] if got[0] != rc else []
        said += [] if matches else [difference("stdout", got[1], out)]
        said += [] if err_matches else [difference("stderr", got[2], err)]
        if said:
            fail("%s: %s" % (shown_args(args), "; ".join(said)), 1)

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
    sep_long = "".join("0123456789abcdefghijklmnopqrstuvwxyz"[i % 36] for i in range(SEP_MAX + 7))
    cut = sep_long[:SEP_MAX]
    expect(["x" + cut + "y", sep_long, "2"], 0, 'piece "y"\n',
           PREFIX + 'note: the host passes at most %d bytes of SEPARATOR, so the function sees "%s"\n' % (SEP_MAX, cut))
    # PIECE: what the host can pass.
    for piece, want in [("+2", 'piece "b"\n'), ("-1", 'piece "c"\n'), ("1.9", 'piece "a"\n'), (".5", "empty result\n"),
                        ("2.", 'piece "b"\n'), ("nan", "empty result\n"), ("-inf", "empty result\n"),
                        ("0", "empty result\n")]:
        expect(["a,b,c", ",", piece], 0, want)

    # TEXT from standard input or a file, byte for byte; the output forms
    # for large texts; -- before a TEXT that looks like an option.
    pieces_abc = 'piece "a"\npiece "b"\npiece "c"\n'
    expect(["--pieces", "a,b,c", ","], 0, pieces_abc)
    expect(["--count", "a,b,c", ","], 0, re.compile(r"3 calls, 3 pieces of 3 bytes in all, %s per call\n" % TIME))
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
        expect(["--count", "--text-file", big, ","], 0, "16 calls, 16 pieces of 16777200 bytes in all, 8.91 ms per call\n")
        # The estimate on the clock the test sets: the 16 calls start on
        # 136 MiB of field in all, 142.606336 MB; the note comes above 2 s.
        estimate_note = (PREFIX + "note: 16 next-piece calls on 16777216 bytes; each costs about %s per MB of the field "
                         "it starts on (the mean of calls 2 to 9), so the run will take about %s\n" + PREFIX +
                         "note: for a few pieces ask for them by number; for every piece split the text into smaller "
                         "fields first\n")
        for pace, per_mb, run_time, per_call in [("0.01395", None, None, "124 ms"), ("0.01403", "14.0 ms", "2.00 s", "125 ms"),
                                                 ("1", "1.00 s", "2.38 min", "8.91 s"), ("0", None, None, "0.00 us")]:
            expect(["--count", "--text-file", big, ","], 0,
                   "16 calls, 16 pieces of 16777200 bytes in all, %s per call\n" % per_call,
                   estimate_note % (per_mb, run_time) if per_mb else "", pace=pace)
        expect(["--count", "--text-file", big, ",", "16"], 0,
               re.compile(r"1 call, 1 piece of 1048575 bytes in all, %s per call\n" % TIME))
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
            # Half a GiB may read or not, as the address space lies; either
            # way the host's copies would not fit, and one line says so.
            expect(["--text-file", half, ",", "1"], 2, "",
                   re.compile(re.escape(PREFIX) + "(TEXT: 536870912 bytes, more than the simulated host can hold in "
                              "this process's memory|--text-file \"%s\": more bytes than this process can hold in "
                              "memory)\n" % re.escape(half)))
            for args, stdin in [(["--text-file", "/dev/zero", ","], None), (["-", ","], "/dev/zero")]:
                env = environment()
                with open(stdin or os.devnull, "rb") as source:
                    p = subprocess.run(cmd + args, stdin=source, capture_output=True, env=env, timeout=120)
                err = p.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
                if p.returncode != 2 or p.stdout or not err.startswith(PREFIX) or err.count("\n") != 1:
                    fail("%s from %s: exit %d, stdout %s, stderr %s; want exit 2 and one line on stderr"
                         % (shown_args(args), stdin, p.returncode, clip(p.stdout, 30), clip(err)))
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
    # Bad usage: the argument at fault named, then the usage line.
    for args, message in [
        (["only-one"], "missing SEPARATOR"),
        ([], "missing TEXT and SEPARATOR"),
        (["--", "a"], "missing SEPARATOR"),
        (["--text-file"], "--text-file needs a PATH"),
        (["--text-file", "f"], "missing SEPARATOR"),
        (["a", "b", "c", "d"], 'one argument too many: "d"'),
        (["--text-file", "f", "a", "b", "c"], 'one argument too many: "c"'),
        (["--bogus", "a", "b"], 'unknown option "--bogus"'),
        (["--foo", "a", "b"], 'unknown option "--foo"'),
        (["--pieces", "--count", "a", ","], "--pieces and --count exclude each other"),
        (["--count", "--pieces", "a", ","], "--count and --pieces exclude each other"),
        (["--count", "--count", "a", ","], None),  # the same option twice is no conflict
        (["--raw", "--count", "a", ","], "--raw and --count exclude each other: --count prints no pieces"),
        (["--text-file", "f", "--text-file", "g", ","], "--text-file given twice"),
    ] + ([(["--dll"], "--dll needs a PATH"), (["--dll", "x.dll", "--dll", "y.dll", "a", ","], "--dll given twice")]
         if wine else [(["--dll", "x.dll", "a", ","], "--dll: only the Windows build loads a DLL"),
                       (["--dll"], "--dll: only the Windows build loads a DLL")]):
        if message is None:
            expect(args, 0, re.compile(r"1 call, 1 piece of 1 bytes in all, %s per call\n" % TIME))
        else:
            expect(args, 2, "", PREFIX + message + "\n" + usage)

    # --raw: the bytes between the quotes as they are, so UTF-8 reads as
    # text; a field's column still lines up.
    expect(["--raw", "Z\u00fcrich,Gen\u00e8ve", ","], 0,
           rows(('piece "Z\u00fcrich"', '"Gen\u00e8ve"'), ('piece "Gen\u00e8ve"', '""')))
    expect(["--raw", "--pieces", "-", ","], 0, 'piece "a"b\0c\\"\npiece "\t\x01"\n', stdin=b'a"b\0c\\,\t\x01')
    expect(["--raw", "a,b", ",", "3"], 0, "empty result\n")

    # A long next-piece run is announced, from its first calls; progress is
    # drawn only on a terminal. Each piece is 1 byte, so a run would take hours.
    def long_run_note(calls, size):
        return (r"%snote: %d next-piece calls on %d bytes; each costs about %s per MB of the field it starts "
                r"on \(the mean of calls 2 to 9\), so the run will take about %s\n"
                r"%snote: for a few pieces ask for them by number; for every piece split the text into "
                r"smaller fields first\n" % (PREFIX, calls, size, TIME, r"[0-9.]+ (s|min|h)", PREFIX))
    with tempfile.TemporaryDirectory() as tmp:
        for body, calls in [(b"x," * (1 << 22), 1 << 22), (b"x," * (1 << 22) + b"tail", (1 << 22) + 1)]:
            path = os.path.join(tmp, "long.txt")
            with open(path, "wb") as f:
                f.write(body)
            note = long_run_note(calls, len(body))
            for output in ["--count", "--pieces"]:
                got = watch(cmd, [output, "--text-file", path, ","], re.compile(note), False)
                if not re.fullmatch(note, got):
                    fail("long run, %s, stderr a pipe: the note differs: got %s" % (output, clip(got, 100)))
            progress = re.compile(r"%scall [0-9]+ of %d, [0-9]+%% of the work, about [0-9.]+ (s|min|h) left"
                                  % (PREFIX, calls))
            # Wine's console redraws a terminal's lines, moving the cursor
            # over spaces and wrapping, so there only the words are compared.
            def words(pattern):
                return re.compile(pattern.replace(" ", "").replace(r"\n", ""))
            got = watch(cmd, ["--count", "--text-file", path, ","], words(progress.pattern), True, r"\s")
            got = re.sub(r"\s", "", got)
            if not words(note).match(got) or not words(progress.pattern).search(got):
                fail("long run, stderr a terminal: no note then progress: got %s" % clip(got, 100))
        # Read to its end, a short run at a slow simulated pace (16.8 s, so
        # some 60 progress lines on a terminal) has only the note on a pipe.
        path = os.path.join(tmp, "short.txt")
        with open(path, "wb") as f:
            f.write(b"x," * 4096)
        for output in ["--count", "--pieces"]:
            got = watch(cmd, [output, "--text-file", path, ","], re.compile(r"(?!)"), False, pace="1")
            if not re.fullmatch(long_run_note(4096, 8192), got):
                fail("slow run to its end, %s, stderr a pipe: more than the note: got %s" % (output, clip(got, 100)))

    # Output that cannot be written: exit 1 and one line that says so, never
    # a silent 0. Natively a closed pipe ends the tool with SIGPIPE, as it
    # does any program; under Wine the write fails and is reported.
    def unwritten(args, into, stdin=None):
        if into == "closed pipe":
            p = subprocess.Popen(cmd + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 env=environment("0"))
            p.stdout.close()
            err = p.communicate(stdin, timeout=120)[1]
        else:
            with open(os.devnull if into == "closed" else into, "wb") as out:
                p = subprocess.run(cmd + args, stdout=out, stderr=subprocess.PIPE, env=environment(), input=stdin,
                                   preexec_fn=(lambda: os.close(1)) if into == "closed" else None, timeout=120)
            err = p.stderr
        err = err.decode("utf-8", "replace").replace("\r\n", "\n")
        if p.returncode != 1 or not re.fullmatch(re.escape(PREFIX) + r"cannot write the output: [^\n]*[a-z][^\n]*\n", err):
            fail("%s, output to %s: exit %d, stderr %s; want exit 1 and \"%scannot write the output: REASON\""
                 % (shown_args(args), into, p.returncode, clip(err), PREFIX), 1)

    for into in ["/dev/full", "closed"]:
        for args in [["a,b,c", ","], ["--count", "a,b,c", ","], ["a,b,c", ",", "2"], ["--help"]]:
            unwritten(args, into)
    if wine:
        unwritten(["--pieces", "-", ","], "closed pipe", b"x," * 100000)

    HELP_WORDS = ["\\xHH", "--text-file", "--pieces", "--count", "Exit status", "32767", "--raw", "exclude each other",
                  "Character set", "one byte a\ncharacter", "more than 2 s"]
    got = run(cmd, ["--help"])
    if got[0] != 0 or not got[1].startswith(usage) or got[2] or \
            any(s not in got[1] for s in HELP_WORDS):
        missing = [w for w in HELP_WORDS if w not in got[1]]
        fail("--help: exit %d, stderr %s, stdout %s%s" % (got[0], clip(got[2]), clip(got[1], 30),
                                                           ", without " + ", ".join(map(repr, missing)) if missing else ""))

    if wine:  # the real DLL by path gives what the linked-in function gives
        expect(["--dll", dll, "a,b,c", ","], 0, next_abc)
        expect(["--dll", dll, "a,b,c", ",", "-1"], 0, 'piece "c"\n')
        # From a folder whose name no ANSI code page spells whole: the DLL,
        # and a text file.
        with tempfile.TemporaryDirectory() as tmp:
            folder = os.path.join(tmp, "Z\u00fcrich \u65e5\u672c \u0416")
            os.mkdir(folder)
            with open(dll, "rb") as src, open(os.path.join(folder, "brantlecove.dll"), "wb") as dst:
                dst.write(src.read())
            expect(["--dll", os.path.join(folder, "brantlecove.dll"), "a,b,c", ","], 0, next_abc)
            with open(os.path.join(folder, "text.txt"), "wb") as f:
                f.write(b"a,b,c")
            expect(["--text-file", os.path.join(folder, "text.txt"), ",", "-1"], 0, 'piece "c"\n')
        # A DLL that does not load: the reason in Windows' words, then the code.
        with tempfile.TemporaryDirectory() as tmp:
            garbage = os.path.join(tmp, "garbage.dll")
            with open(garbage, "wb") as f:
                f.write(b"not a PE image\n" * 64)
            for path, code in [("nonexist.dll", 126), (garbage, 193)]:
                expect(["--dll", path, "a,b", ","], 1, "",
                       re.compile(r"%scannot load %s: (?!no words)[^%%\n]*[A-Za-z][^%%\n]* \(error %d\)\n"
                                  % (PREFIX, re.escape(path), code)))
            # A DLL for another processor is named as such, not as a bad
            # format; the same image built for x86 loads.
            x86, x64 = os.path.join(tmp, "x86.dll"), os.path.join(tmp, "x64.dll")
            for path, machine in [(x86, 0x14C), (x64, 0x8664)]:
                with open(path, "wb") as f:
                    f.write(pe_dll(machine))
            expect(["--dll", x86, "a,b", ","], 1, "", PREFIX + "%s exports no Brantlecove\n" % x86)
            expect(["--dll", x64, "a,b", ","], 1, "",
                   PREFIX + "cannot load %s: a 64-bit DLL (x86-64), and the host, like this tool, is 32-bit: it loads "
                   "only 32-bit DLLs (error 193)\n" % x64)

    for f in failures:
        print("tool: " + f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
