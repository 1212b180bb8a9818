"""The binary protections a Windows security review checks, each read from a
shipped binary, the DLL or the try tool (with its link map and the objects
it was linked from, for what the stripped file no longer names), as one
table of protection, rule and what the file shows. --imports names the
imports allowed beyond KERNEL32 and msvcrt (the try tool reads its wide
command line through SHELL32); --guarded names the objects of our own
code that must carry stack cookie checks, so that a binary whose own code
was built without them fails even when the library's objects have them.

usage: pe_hardening.py BINARY MAP OBJDUMP [--imports DLL,...] [--guarded OBJECT,...]
"""
import argparse
import os
import re
import subprocess
import sys
import unittest

import pefile

DYNAMIC_BASE, HIGH_ENTROPY_VA, NX_COMPAT, NO_SEH, GUARD_CF = 0x0040, 0x0020, 0x0100, 0x0400, 0x4000
RELOCS_STRIPPED = 0x0001
SCN_SHARED, SCN_EXECUTE, SCN_WRITE = 0x10000000, 0x20000000, 0x80000000
CF_INSTRUMENTED = 0x100
PE32 = 0x10B
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll"}

# What an object carries when its code takes part in SJLJ or SEH unwinding
# (leading underscores dropped), or registers SafeSEH handlers.
SJLJ_SYMBOLS = {"Unwind_SjLj_Register", "Unwind_SjLj_Unregister", "Unwind_SjLj_Resume", "Unwind_SjLj_RaiseException",
                "Unwind_SjLj_Resume_or_Rethrow", "gxx_personality_sj0", "gcc_personality_sj0"}
SEH_SYMBOLS = {"gxx_personality_seh0", "gcc_personality_seh0", "GCC_specific_handler", "C_specific_handler",
               "except_handler2", "except_handler3", "except_handler4", "except_handler4_common"}
SEH_SECTIONS = {".pdata", ".xdata", ".sxdata"}


def instructions(objdump, path):
    """(address, mnemonic, operands) of every instruction in the file's code."""
    out = subprocess.run([objdump, "-d", "--no-show-raw-insn", path], check=True, capture_output=True,
                         text=True).stdout
    found = []
    for line in out.splitlines():
        m = re.match(r"^\s*([0-9a-f]+):\t(\S+)\s*(.*)$", line)
        if m is None:
            continue
        mnemonic, rest = m.group(2), m.group(3).split("#")[0].strip()
        if mnemonic in ("lock", "rep", "repz", "repnz", "data16") and rest:
            mnemonic, _, rest = rest.partition(" ")
            rest = rest.strip()
        found.append((int(m.group(1), 16), mnemonic, split_operands(rest)))
    return found


def split_operands(text):
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        depth += c == "("
        depth -= c == ")"
        if c == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    if text.strip():
        parts.append(text[start:].strip())
    return parts


READS_ONLY = re.compile(r"(cmp[lwb]?|test[lwb]?|bt[lwb]?|push[lwb]?|call[lwb]?|j[a-z]+|ret[lwb]?|nop[lwb]?|prefetch.*)")
WRITES_BOTH = re.compile(r"(xchg|xadd|cmpxchg)[lwb]?")


def written_operands(mnemonic, operands):
    """The operands an instruction writes, in AT&T order (destination last)."""
    if READS_ONLY.fullmatch(mnemonic):
        return []
    if WRITES_BOTH.fullmatch(mnemonic):
        return operands
    return operands[-1:]


def does_nothing(mnemonic, operands):
    """Padding the assembler puts before a jump target (nop, xchg %ax,%ax,
    lea 0x0(%reg...),%reg) and vzeroupper, which GCC 14 puts between an AVX
    function's cookie check and its call of the failure routine."""
    if re.fullmatch(r"nop[lwb]?|vzeroupper", mnemonic):
        return True
    if mnemonic == "xchg" and operands == ["%ax", "%ax"]:
        return True
    return mnemonic == "lea" and len(operands) == 2 and \
        re.fullmatch(r"(%cs:)?(0x0)?\(" + re.escape(operands[1]) + r"(,%eiz,1)?\)", operands[0]) is not None


def fs_zero_writes(code):
    """Instructions that write the head of the SEH chain: fs:0 itself, fs
    through a register, or offset 0 of the TEB's self pointer (fs:0x18)
    while a register still holds it."""
    found, teb_regs = [], set()
    for address, mnemonic, operands in code:
        written = written_operands(mnemonic, operands)
        for op in written:
            if re.fullmatch(r"%fs:((0x0)?\(.*\)|0x0|0)", op):
                found.append((address, mnemonic, operands))
            m = re.fullmatch(r"(0x0)?\((%e[a-z]{2})\)", op)
            if m and m.group(2) in teb_regs:
                found.append((address, mnemonic, operands))
        if mnemonic.startswith(("j", "call", "ret")):
            teb_regs.clear()
            continue
        for op in written:
            teb_regs.discard(op)
        if mnemonic.startswith("mov") and len(operands) == 2 and operands[0] == "%fs:0x18":
            teb_regs.add(operands[1])
    return found


def read_map(path):
    """The link map: the object files linked, and each symbol's address with
    the object that defines it."""
    objects, symbols = [], {}
    with open(path) as f:
        lines = f.read().splitlines()
    section = ""
    current, pending = None, None
    for line in lines:
        if line.startswith(("Archive member included", "Discarded input sections", "Memory Configuration",
                            "Linker script and memory map")):
            section = line
            continue
        if section.startswith("Archive member") and line and not line[0].isspace():
            objects.append(line.strip())
        elif section.startswith("Linker script"):
            if line.startswith("LOAD ") and re.search(r"\.(o|obj)$", line):
                objects.append(line[5:].strip())
                continue
            m = re.match(r"^ (\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if m:
                current = m.group(4)
                continue
            m = re.match(r"^ (\.\S+)$", line)
            if m:
                pending = m.group(1)
                continue
            m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if m and pending:
                current, pending = m.group(3), None
                continue
            m = re.match(r"^\s+0x([0-9a-f]+)\s+([A-Za-z_.$@?][^\s]*)$", line)
            if m:
                symbols.setdefault(m.group(2), (int(m.group(1), 16), current))
    return objects, symbols


def object_contents(objdump, paths, base):
    """Section names and symbol names of each object: the file itself, or an
    archive's member named archive(member)."""
    wanted = {}
    for p in paths:
        m = re.fullmatch(r"(.*)\((.*)\)", p)
        archive, member = (m.group(1), m.group(2)) if m else (p, None)
        wanted.setdefault(os.path.join(base, archive), set()).add(member)
    contents = {}
    for archive, members in wanted.items():
        out = subprocess.run([objdump, "-h", "-t", archive], check=True, capture_output=True, text=True).stdout
        name, entry = None, None
        for line in out.splitlines():
            m = re.match(r"^(\S.*):\s+file format (\S+)$", line)
            if m:
                name = m.group(1) if m.group(1) != archive else None
                key = "%s(%s)" % (archive, name) if name is not None else archive
                keep = (name in members) if name is not None else (None in members)
                entry = contents.setdefault(key, (set(), set())) if keep else None
                continue
            if entry is None:
                continue
            m = re.match(r"^\s+\d+ (\S+)\s+[0-9a-f]{8}\s", line)
            if m:
                entry[0].add(m.group(1))
            m = re.search(r"\(scl\s+\d+\) \(nx \d+\) 0x[0-9a-f]+ (\S+)$", line)
            if m:
                entry[1].add(m.group(1))
    return contents


def exception_model(sections, symbols):
    names = {s.lstrip("_").split("@")[0] for s in symbols}
    if names & SJLJ_SYMBOLS:
        return "SJLJ"
    if names & SEH_SYMBOLS or sections & SEH_SECTIONS:
        return "SEH"
    return "DWARF-2" if ".eh_frame" in sections else "no unwind tables"


class Hardening(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(BINARY)
        cls.code = instructions(OBJDUMP, BINARY)
        cls.objects, cls.symbols = read_map(MAP)

    def flags(self):
        return self.pe.OPTIONAL_HEADER.DllCharacteristics

    def section_at(self, rva):
        for s in self.pe.sections:
            if s.VirtualAddress <= rva < s.VirtualAddress + max(s.Misc_VirtualSize, s.SizeOfRawData):
                return s
        return None

    def section_name(self, s):
        return s.Name.rstrip(b"\0").decode() if s is not None else None

    def load_config(self):
        entry = self.pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG"]]
        return getattr(self.pe, "DIRECTORY_ENTRY_LOAD_CONFIG", None) if entry.Size else None

    # Each row: whether it holds, and what the file shows.

    def aslr(self):
        reloc = self.pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
        where = self.section_name(self.section_at(reloc.VirtualAddress)) if reloc.Size else None
        held = bool(self.flags() & DYNAMIC_BASE) and not self.pe.FILE_HEADER.Characteristics & RELOCS_STRIPPED \
            and reloc.Size > 0 and where == ".reloc"
        stripped = self.pe.FILE_HEADER.Characteristics & RELOCS_STRIPPED
        return held, "DYNAMIC_BASE %s; relocations %s; %d bytes of base relocations in %s" % (
            "set" if self.flags() & DYNAMIC_BASE else "clear", "stripped" if stripped else "kept", reloc.Size, where)

    def dep(self):
        return bool(self.flags() & NX_COMPAT), "NX_COMPAT %s" % ("set" if self.flags() & NX_COMPAT else "clear")

    def no_seh(self):
        config = self.load_config()
        table = config.struct.SEHandlerTable if config is not None else 0
        held = bool(self.flags() & NO_SEH) and table == 0
        return held, "NO_SEH %s; %s" % ("set" if self.flags() & NO_SEH else "clear",
                                        "no SE handler table" if table == 0 else "an SE handler table")

    def no_fs_zero_write(self):
        found = fs_zero_writes(self.code)
        shown = "; ".join("%x: %s %s" % (a, m, ",".join(o)) for a, m, o in found[:3])
        return not found, "%d instructions read, %d write fs:0%s" % (len(self.code), len(found),
                                                                     (": " + shown) if shown else "")

    def dwarf_unwinding(self):
        contents = object_contents(OBJDUMP, self.objects, os.path.dirname(os.path.abspath(MAP)))
        models = {path: exception_model(*contents.get(path, (set(), set()))) for path in contents}
        missing = len(self.objects) - len(contents)
        others = sorted(p for p, m in models.items() if m not in ("DWARF-2", "no unwind tables"))
        counts = {m: sum(1 for v in models.values() if v == m) for m in sorted(set(models.values()))}
        shown = "%d objects: %s" % (len(contents), ", ".join("%d %s" % (n, m) for m, n in counts.items()))
        if others:
            shown += "; %s in %s" % (models[others[0]], os.path.basename(others[0]))
        held = not others and missing == 0 and counts.get("DWARF-2", 0) > 0
        return held, shown + ("; %d not read" % missing if missing else "")

    def stack_cookies(self):
        base = self.pe.OPTIONAL_HEADER.ImageBase
        guard, fail = self.symbols.get("__stack_chk_guard"), self.symbols.get("__stack_chk_fail")
        if guard is None or fail is None:
            return False, "no __stack_chk_guard or __stack_chk_fail in the link"
        guard_section = self.section_at(guard[0] - base)
        writable_data = guard_section is not None and guard_section.Characteristics & SCN_WRITE and \
            not guard_section.Characteristics & SCN_EXECUTE
        ours = "stackguard" in (fail[1] or "") and not any("libssp" in o for o in self.objects)
        index = {a: i for i, (a, _, _) in enumerate(self.code)}
        body = self.code[index.get(fail[0], len(self.code)):][:16]
        fast_fails = any(m == "int" and o == ["$0x29"] and ["$0x2", "%ecx"] in [ops for _, mn, ops in body[:j]]
                         for j, (_, m, o) in enumerate(body))
        calls = {a for a, m, o in self.code if m.startswith("call") and o == ["0x%x" % fail[0]]}

        def call_from(address):  # the failure routine's call that address leads to, if any
            k = index.get(address)
            for a, m, o in self.code[k:k + 4] if k is not None else []:
                if a in calls:
                    return a
                if not does_nothing(m, o):
                    return None
            return None
        guard_op = "0x%x" % guard[0]
        compares = [i for i, (_, m, o) in enumerate(self.code) if m in ("sub", "xor", "cmp") and o[:1] == [guard_op]]
        # A check either jumps to a call of the failure routine when the cookie
        # differs (GCC 12), or jumps over one that it falls into (GCC 14, in
        # some landing pads): "je ok; call fail; ok:". Either may pass
        # through padding or vzeroupper on the way.
        def jne_to(m, o):  # the address a jne goes to, if it names one
            return int(o[0], 16) if m == "jne" and o and re.fullmatch(r"0x[0-9a-f]+", o[0]) else None
        reached = {call_from(jne_to(m, o)) for _, m, o in self.code if jne_to(m, o) is not None} - {None}
        checked = set()
        for i in compares:
            for j in range(i + 1, min(i + 4, len(self.code))):
                _, m, o = self.code[j]
                target = call_from(jne_to(m, o)) if m == "jne" else \
                    call_from(self.code[j + 1][0]) if m == "je" and j + 1 < len(self.code) else None
                if target is not None:
                    checked.add(i)
                    reached.add(target)
                    break
        faults = [fault for fault, bad in (
            ("the guard is not in writable data", not writable_data),
            ("the failure routine is not the library's own", not ours),
            ("the failure routine does not fast-fail with the cookie code", not fast_fails),
            ("no function calls the failure routine", not calls),
            ("%d cookie checks jump elsewhere" % (len(compares) - len(checked)), len(checked) != len(compares)),
            ("a call of the failure routine follows no check", not calls <= reached)) if bad]
        return not faults, "guard in %s; %d cookie checks, each leading to one of %d calls of the failure routine%s" % (
            self.section_name(guard_section), len(compares), len(calls), "".join("; " + f for f in faults))

    def own_code_guarded(self):
        contents = object_contents(OBJDUMP, self.objects, os.path.dirname(os.path.abspath(MAP)))
        calls = {}
        for name in GUARDED:
            found = [symbols for path, (_, symbols) in contents.items() if re.search(r"[/(]%s\)?$" % re.escape(name), path)]
            calls[name] = bool(found) and any("___stack_chk_fail" in symbols for symbols in found)
        unguarded = sorted(n for n, c in calls.items() if not c)
        return not unguarded, "%d of %d objects call the failure routine%s" % (
            len(calls) - len(unguarded), len(calls), "; none in " + ", ".join(unguarded) if unguarded else "")

    def no_writable_code(self):
        bad = [self.section_name(s) for s in self.pe.sections
               if s.Characteristics & SCN_WRITE and s.Characteristics & SCN_EXECUTE]
        return not bad, "writable and executable: %s" % (", ".join(bad) or "none")

    def no_shared(self):
        bad = [self.section_name(s) for s in self.pe.sections if s.Characteristics & SCN_SHARED]
        return not bad, "shared: %s" % (", ".join(bad) or "none")

    def imports(self):
        names = {e.dll.decode().lower() for e in getattr(self.pe, "DIRECTORY_ENTRY_IMPORT", [])}
        delayed = {e.dll.decode().lower() for e in getattr(self.pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])}
        return names <= SYSTEM_DLLS | EXTRA_IMPORTS and not delayed, "imports %s%s" % (
            ", ".join(sorted(names)), "; delayed: " + ", ".join(sorted(delayed)) if delayed else "")

    def high_entropy(self):
        pe32 = self.pe.OPTIONAL_HEADER.Magic == PE32
        return pe32 and not self.flags() & HIGH_ENTROPY_VA, "PE32 (32-bit): not applicable; HIGH_ENTROPY_VA %s" % (
            "set" if self.flags() & HIGH_ENTROPY_VA else "clear")

    def cfg(self):
        config = self.load_config()
        instrumented = config is not None and config.struct.GuardFlags & CF_INSTRUMENTED and \
            config.struct.GuardCFCheckFunctionPointer
        claimed = bool(self.flags() & GUARD_CF)
        if claimed != bool(instrumented):
            return False, "GUARD_CF %s but the load configuration %s guarded" % (
                "set" if claimed else "clear", "is" if instrumented else "is not")
        return True, "present: GUARD_CF and its guard tables" if claimed else \
            "absent: GUARD_CF clear and no load configuration (MinGW GCC cannot make it)"

    ROWS = [
        ("ASLR", "DYNAMIC_BASE, relocations not stripped, base relocations in .reloc", aslr),
        ("DEP", "NX_COMPAT", dep),
        ("SafeSEH", "NO_SEH set and no SE handler table", no_seh),
        ("SafeSEH", "no instruction writes fs:0, the SEH chain's head", no_fs_zero_write),
        ("SafeSEH", "every object linked in unwinds with DWARF-2 or not at all", dwarf_unwinding),
        ("Stack cookies", "the guard in writable data; every check jumps to a failure routine that fast-fails",
         stack_cookies),
        ("Stack cookies", "each object named with --guarded has cookie checks", own_code_guarded),
        ("W^X", "no section both writable and executable", no_writable_code),
        ("No shared section", "no section with IMAGE_SCN_MEM_SHARED", no_shared),
        ("Imports", "KERNEL32 and msvcrt only (and those named), none delayed", imports),
        ("HIGH_ENTROPY_VA", "PE32: the bit is for 64-bit images, and left clear", high_entropy),
        ("CFG", "GUARD_CF set exactly when the load configuration is guarded", cfg),
    ]

    def test_every_protection(self):
        table = []
        for protection, rule, check in self.ROWS:
            held, shown = check(self)
            table.append((protection, rule, shown, held))
            with self.subTest(protection=protection, rule=rule):
                self.assertTrue(held, shown)
        print("\n| protection | rule | the file shows | holds |\n|---|---|---|---|", file=sys.stderr)
        for protection, rule, shown, held in table:
            print("| %s | %s | %s | %s |" % (protection, rule, shown, "yes" if held else "NO"), file=sys.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(usage=__doc__.strip().splitlines()[-1][len("usage: "):])
    parser.add_argument("binary")
    parser.add_argument("map")
    parser.add_argument("objdump")
    parser.add_argument("--imports", default="")
    parser.add_argument("--guarded", default="")
    args = parser.parse_args()
    BINARY, MAP, OBJDUMP = args.binary, args.map, args.objdump
    EXTRA_IMPORTS = {name.lower() for name in args.imports.split(",") if name}
    GUARDED = [name for name in args.guarded.split(",") if name]
    print("%s:" % os.path.basename(BINARY), file=sys.stderr)
    del sys.argv[1:]
    unittest.main()
