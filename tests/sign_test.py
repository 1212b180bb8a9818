"""scripts/sign.sh with a throwaway certificate authority made here: the signed
DLL and try tool verify against it, their Authenticode digests are those of
the unsigned, reproducible files, SHA256SUMS and the zip carry the signed
files, and the password stands on no command line.

usage: sign_test.py SOURCE_DIR DLL TRY_EXE VERSION
"""
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

if len(sys.argv) != 5:
    sys.exit(__doc__.strip().splitlines()[-1])
SOURCE, DLL, TRY_EXE, VERSION = sys.argv[1:5]
del sys.argv[1:]
ZIP = "brantlecove-%s-win32.zip" % VERSION
MODIFIED_ZIP = "brantlecove-%s-win32-modified.zip" % VERSION
SIGNED = ("brantlecove.dll", "brantlecove-try.exe")
PASSWORD = "throwaway-7Qx"
OSSLSIGNCODE = shutil.which("osslsigncode")


def authenticode_sha256(path):
    """The digest Authenticode signs: the file less its checksum, the
    certificate table's directory entry and the certificate table."""
    with open(path, "rb") as f:
        data = f.read()
    header = struct.unpack_from("<I", data, 0x3C)[0] + 24
    checksum = header + 64
    entry = header + (96 if struct.unpack_from("<H", data, header)[0] == 0x10B else 112) + 4 * 8
    start, size = struct.unpack_from("<II", data, entry)
    table = (start, start + size) if size else (len(data), len(data))
    return hashlib.sha256(data[:checksum] + data[checksum + 4:entry] + data[entry + 8:table[0]] +
                          data[table[1]:]).hexdigest()


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=120, **kw)


def files(folder):
    out = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            out[name] = f.read()
    return out


def digests(folder):
    return {name: hashlib.sha256(data).hexdigest() for name, data in files(folder).items()}


class Signing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="brantlecove-sign-test.")
        t = cls.tmp
        ca = ["-subj", "/CN=brantlecove throwaway test CA", "-addext", "basicConstraints=critical,CA:TRUE",
              "-addext", "keyUsage=critical,keyCertSign"]
        with open(os.path.join(t, "leaf.ext"), "w") as f:
            f.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=codeSigning\n")
        with open(os.path.join(t, "password"), "w") as f:
            f.write(PASSWORD + "\n")
        for args in (["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                      "-days", "2"] + ca,
                     ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "other.key", "-out", "other.pem",
                      "-days", "2"] + ca,
                     ["req", "-newkey", "rsa:2048", "-nodes", "-keyout", "leaf.key", "-out", "leaf.csr", "-subj",
                      "/CN=brantlecove throwaway signer"],
                     ["x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                      "-out", "leaf.pem", "-days", "2", "-extfile", "leaf.ext"],
                     ["pkcs12", "-export", "-inkey", "leaf.key", "-in", "leaf.pem", "-certfile", "ca.pem",
                      "-out", "signer.p12", "-passout", "file:password"]):
            p = run(["openssl"] + args, cwd=t)
            assert p.returncode == 0, p.stderr
        # The unsigned release, as build.sh makes it.
        cls.unsigned = cls.release("unsigned", "clean")
        # osslsigncode behind a stand-in that logs its command lines.
        shim = os.path.join(t, "bin")
        os.mkdir(shim)
        with open(os.path.join(shim, "osslsigncode"), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/argv.log"\nexec "%s" "$@"\n' % (t, OSSLSIGNCODE))
        os.chmod(os.path.join(shim, "osslsigncode"), 0o755)
        cls.env = dict(os.environ, PATH=shim + os.pathsep + os.environ["PATH"], SOURCE_DATE_EPOCH="1767225600")
        for key in ("BRANTLECOVE_SIGN_PKCS12", "BRANTLECOVE_SIGN_PASSWORD_FILE", "BRANTLECOVE_SIGN_TIMESTAMP"):
            cls.env.pop(key, None)
        cls.signed = cls.sign("signed", BRANTLECOVE_SIGN_PKCS12=os.path.join(t, "signer.p12"),
                              BRANTLECOVE_SIGN_PASSWORD_FILE=os.path.join(t, "password"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    @classmethod
    def release(cls, name, tree):
        """An unsigned release, as build.sh packs it, from a tree in the given state."""
        folder = os.path.join(cls.tmp, name)
        info = os.path.join(cls.tmp, name + ".BUILDINFO.txt")
        with open(info, "w") as f:
            f.write("commit: 0123456789012345678901234567890123456789\ntree: %s\n" % tree)
        p = run([sys.executable, os.path.join(SOURCE, "scripts", "release.py"), folder, DLL, TRY_EXE,
                 os.path.join(SOURCE, "resources", "README.txt"), os.path.join(SOURCE, "LICENSE"), info,
                 ZIP], env=dict(os.environ, SOURCE_DATE_EPOCH="1767225600"))
        assert p.returncode == 0, p.stderr
        return folder

    @classmethod
    def sign(cls, name, **variables):
        """A copy of the unsigned release, after sign.sh ran on it with the
        given variables: the folder, and sign.sh's outcome."""
        dist = os.path.join(cls.tmp, name)
        shutil.copytree(cls.unsigned, dist)
        p = run([os.path.join(SOURCE, "scripts", "sign.sh"), dist], env=dict(cls.env, **variables))
        return dist, p

    def test_signed_files_verify_against_the_ca(self):
        dist, p = self.signed
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        for name in SIGNED:
            v = run(["osslsigncode", "verify", "-CAfile", os.path.join(self.tmp, "ca.pem"), "-in",
                     os.path.join(dist, name)])
            self.assertEqual(v.returncode, 0, v.stdout + v.stderr)
            self.assertIn("Signature verification: ok", v.stdout)
            self.assertIn("/CN=brantlecove throwaway signer", v.stdout)
            # Against another authority of the same name, it does not.
            other = run(["osslsigncode", "verify", "-CAfile", os.path.join(self.tmp, "other.pem"), "-in",
                         os.path.join(dist, name)])
            self.assertNotEqual(other.returncode, 0, name)

    def test_digest_is_the_unsigned_files(self):
        dist, _ = self.signed
        for name in SIGNED:
            signed, unsigned = os.path.join(dist, name), os.path.join(self.unsigned, name)
            v = run(["osslsigncode", "verify", "-CAfile", os.path.join(self.tmp, "ca.pem"), "-in", signed])
            current = re.search(r"Current message digest\s*:\s*([0-9A-Fa-f]{64})", v.stdout)
            self.assertIsNotNone(current, v.stdout)
            self.assertEqual(current.group(1).lower(), authenticode_sha256(unsigned), name)
            self.assertEqual(authenticode_sha256(signed), authenticode_sha256(unsigned), name)
            with open(signed, "rb") as a, open(unsigned, "rb") as b:
                self.assertNotEqual(a.read(), b.read(), name)
            # With the signature taken off, the file is the unsigned one byte for byte.
            stripped = os.path.join(self.tmp, "stripped-" + name)
            r = run(["osslsigncode", "remove-signature", "-in", signed, "-out", stripped])
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            with open(stripped, "rb") as a, open(unsigned, "rb") as b:
                self.assertEqual(a.read(), b.read(), name)

    def test_sums_and_zip_carry_the_signed_files(self):
        dist, _ = self.signed
        got = files(dist)
        listed = {}
        for line in got["SHA256SUMS"].decode().splitlines():
            digest, name = line.split("  ")
            listed[name] = digest
        self.assertEqual(set(listed), set(got) - {"SHA256SUMS"})
        for name, digest in listed.items():
            self.assertEqual(hashlib.sha256(got[name]).hexdigest(), digest, name)
        with zipfile.ZipFile(os.path.join(dist, ZIP)) as z:
            self.assertEqual(z.read("brantlecove.dll"), got["brantlecove.dll"])
        self.assertNotEqual(got["SHA256SUMS"], files(self.unsigned)["SHA256SUMS"])

    def test_a_modified_trees_release_stays_marked_once(self):
        unsigned = self.release("modified", "uncommitted changes")
        dist = os.path.join(self.tmp, "modified-signed")
        shutil.copytree(unsigned, dist)
        p = run([os.path.join(SOURCE, "scripts", "sign.sh"), dist],
                env=dict(self.env, BRANTLECOVE_SIGN_PKCS12=os.path.join(self.tmp, "signer.p12"),
                         BRANTLECOVE_SIGN_PASSWORD_FILE=os.path.join(self.tmp, "password")))
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        got = files(dist)
        self.assertEqual(sorted(name for name in got if name.endswith(".zip")), [MODIFIED_ZIP])
        self.assertEqual(got["BUILDINFO.txt"], files(unsigned)["BUILDINFO.txt"])
        with zipfile.ZipFile(os.path.join(dist, MODIFIED_ZIP)) as z:
            self.assertEqual(z.read("brantlecove.dll"), got["brantlecove.dll"])
            self.assertIn(b"tree: uncommitted changes", z.read("BUILDINFO.txt"))

    def test_password_stands_on_no_command_line(self):
        with open(os.path.join(self.tmp, "argv.log")) as f:
            lines = f.read().splitlines()
        signs = [line for line in lines if line.startswith("sign ")]
        self.assertGreaterEqual(len(signs), len(SIGNED))
        for line in signs:
            self.assertNotIn(PASSWORD, line)
            self.assertIn("-readpass " + os.path.join(self.tmp, "password"), line)

    def test_what_leaves_the_release_unsigned(self):
        t = self.tmp
        p12, password = os.path.join(t, "signer.p12"), os.path.join(t, "password")
        cases = [
            # name, variables, sign.sh's exit status
            ("no certificate", {}, 0),
            ("no password file named", {"BRANTLECOVE_SIGN_PKCS12": p12}, 1),
            ("the password file missing",
             {"BRANTLECOVE_SIGN_PKCS12": p12, "BRANTLECOVE_SIGN_PASSWORD_FILE": password + ".none"}, 1),
            ("the certificate missing",
             {"BRANTLECOVE_SIGN_PKCS12": p12 + ".none", "BRANTLECOVE_SIGN_PASSWORD_FILE": password}, 1),
            ("a wrong password",
             {"BRANTLECOVE_SIGN_PKCS12": p12, "BRANTLECOVE_SIGN_PASSWORD_FILE": os.path.join(t, "leaf.ext")}, 1),
            # Nothing listens there, so the timestamp, and with it signing, fails.
            ("a timestamp server that does not answer",
             {"BRANTLECOVE_SIGN_PKCS12": p12, "BRANTLECOVE_SIGN_PASSWORD_FILE": password,
              "BRANTLECOVE_SIGN_TIMESTAMP": "http://127.0.0.1:9/"}, 1),
        ]
        unsigned = digests(self.unsigned)
        for i, (name, variables, status) in enumerate(cases):
            with self.subTest(name):
                dist, p = self.sign("case%d" % i, **variables)
                self.assertEqual(p.returncode, status, p.stdout + p.stderr)
                self.assertEqual(digests(dist), unsigned)
                if status:
                    self.assertIn("sign.sh: ", p.stderr)
                if "BRANTLECOVE_SIGN_TIMESTAMP" in variables:
                    with open(os.path.join(t, "argv.log")) as f:
                        self.assertIn("-ts " + variables["BRANTLECOVE_SIGN_TIMESTAMP"], f.read())

if __name__ == "__main__":
    unittest.main()
