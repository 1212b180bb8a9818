"""The DLL's structure as the host and the loader read it from the file."""
import struct
import sys
import unittest

import pefile

DLL = sys.argv.pop(1) if len(sys.argv) > 1 else "brantlecove.dll"
LANG_EN_US = 1033
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll"}


def string_block(entries):
    """A string-table block of 16 counted UTF-16 strings."""
    out = b""
    for text in entries:
        out += struct.pack("<H", len(text)) + text.encode("utf-16-le")
    return out


class Structure(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(DLL)

    def resources(self):
        found = {}
        for rtype in self.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for name in rtype.directory.entries:
                for lang in name.directory.entries:
                    key = (rtype.id, str(name.name) if name.name is not None else name.id)
                    data = lang.data.struct
                    found[key] = (lang.id, self.pe.get_data(data.OffsetToData, data.Size))
        return found

    def test_is_a_32_bit_dll(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, 0x14C)
        self.assertTrue(self.pe.FILE_HEADER.Characteristics & 0x2000)

    def test_exports_only_the_entry(self):
        exports = self.pe.DIRECTORY_ENTRY_EXPORT
        self.assertEqual(self.pe.get_string_at_rva(exports.struct.Name), b"brantlecove.DLL")
        self.assertEqual(exports.struct.Base, 1)
        self.assertEqual([(s.name, s.ordinal) for s in exports.symbols], [(b"Brantlecove", 1)])

    def test_imports_only_system_dlls(self):
        names = {e.dll.decode().lower() for e in self.pe.DIRECTORY_ENTRY_IMPORT}
        print("imports:", ", ".join(sorted(names)), file=sys.stderr)
        self.assertLessEqual(names, SYSTEM_DLLS)

    def test_carries_exactly_the_registration_records(self):
        resources = self.resources()
        self.assertEqual(set(resources), {(10, "Q7INF"), (6, 754), (16, 1)})
        for lang, _ in resources.values():
            self.assertEqual(lang, LANG_EN_US)
        self.assertEqual(resources[(10, "Q7INF")][1], b"7FNC" + struct.pack("<H", 12061) + bytes(8))
        entries = [""] * 16
        entries[12061 - 12048] = "brantlecove('textFieldName', tokenText):12061001"
        entries[12062 - 12048] = "*Brantlecove"
        self.assertEqual(resources[(6, 754)][1], string_block(entries))

    def test_version_block(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x10000, 0))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x10000, 0))
        self.assertEqual((fixed.FileFlagsMask, fixed.FileFlags), (0x3F, 0))
        self.assertEqual((fixed.FileOS, fixed.FileType, fixed.FileSubtype), (4, 2, 0))
        self.assertEqual((fixed.FileDateMS, fixed.FileDateLS), (0, 0))
        tables, translations = [], []
        for info in self.pe.FileInfo[0]:
            for table in getattr(info, "StringTable", []):
                tables.append((table.LangID, list(table.entries.items())))
            for var in getattr(info, "Var", []):
                translations.append(var.entry)
        self.assertEqual(len(tables), 1)
        self.assertEqual(tables[0][0].upper(), b"040904E4")
        keys = [k for k, _ in tables[0][1]]
        self.assertEqual(keys, [b"CompanyName", b"FileDescription", b"FileVersion", b"InternalName",
                                b"LegalCopyright", b"OriginalName", b"ProductName", b"ProductVersion"])
        values = dict(tables[0][1])
        self.assertEqual(values[b"FileDescription"], b"Extended Function for Omnis")
        self.assertEqual(values[b"OriginalName"], b"brantlecove.DLL")
        self.assertEqual(values[b"FileVersion"], b"1.0")
        self.assertEqual(values[b"ProductVersion"], b"1.0")
        self.assertEqual(values[b"InternalName"], b"brantlecove")
        self.assertEqual(values[b"ProductName"], b"brantlecove")
        self.assertEqual(translations, [{b"Translation": "0x0409 0x04e4"}])


if __name__ == "__main__":
    unittest.main()
