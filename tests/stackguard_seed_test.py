"""The stack guard is seeded anew in every process, before any guarded code
runs: the DLL's, read from its place in the loaded DLL, and the probe's own
are never the unseeded value and differ from one run to the next.

usage: stackguard_seed_test.py WINE PROBE DLL MAP
"""
import re
import subprocess
import sys
import unittest

import pefile

import pe_hardening

UNSEEDED = 0xBB40E64E
RUNS = 4


class Seed(unittest.TestCase):
    def test_seeded_in_each_process(self):
        _, symbols = pe_hardening.read_map(MAP)
        rva = symbols["__stack_chk_guard"][0] - pefile.PE(DLL, fast_load=True).OPTIONAL_HEADER.ImageBase
        seen = {"dll": [], "own": []}
        for _ in range(RUNS):
            p = subprocess.run([WINE, PROBE, "guard", DLL, "%x" % rva], capture_output=True, text=True, timeout=60)
            self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
            for which, value in re.findall(r"^(dll|own) 0x([0-9a-f]{8})\r?$", p.stdout, re.M):
                seen[which].append(int(value, 16))
        print("guards:", {k: ["%08x" % v for v in vs] for k, vs in seen.items()}, file=sys.stderr)
        for which, values in seen.items():
            self.assertEqual(len(values), RUNS, which)
            self.assertNotIn(UNSEEDED, values, which)
            self.assertNotIn(0, values, which)
            self.assertEqual(len(set(values)), RUNS, which)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().splitlines()[-1])
    WINE, PROBE, DLL, MAP = sys.argv[1:5]
    del sys.argv[1:]
    unittest.main()
