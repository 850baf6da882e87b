#!/usr/bin/env python3
"""Checks the package command as a server operator uses it: the ZIP's and
the Linux tarball's contents, byte-identical rebuilds, refused addresses, the
exe's manifest and version resource, and the signing round trip.

Usage: package_test.py SOURCE_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

SOURCE = Path(sys.argv.pop(1) if len(sys.argv) > 1 else ".").resolve()
ADDRESS = "https://gra.example:8443"


def copy_tree(destination: Path) -> Path:
    """A fresh checkout-like copy: no build or dist folders come along."""
    shutil.copytree(SOURCE, destination, ignore=shutil.ignore_patterns(".git", "build", "dist", "__pycache__"))
    return destination


def package(tree: Path, *args, env=None):
    return subprocess.run(["bash", str(tree / "scripts" / "package"), *args], cwd=tree, capture_output=True,
                          text=True, env=dict(os.environ, **(env or {})), timeout=900)


def zip_entries(path: Path):
    with zipfile.ZipFile(path) as archive:
        return {info.filename: archive.read(info) for info in archive.infolist()}


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="launcher-package-"))
        cls.tree = copy_tree(cls.tmp / "first")
        result = package(cls.tree, ADDRESS, "--out", str(cls.tmp / "out1"))
        if result.returncode != 0:
            raise AssertionError(f"packaging failed:\n{result.stdout}\n{result.stderr}")
        cls.output = result.stdout
        cls.zip = cls.tmp / "out1" / "launcher.zip"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_zip_holds_exactly_the_exe_and_the_address(self):
        entries = zip_entries(self.zip)
        self.assertEqual(sorted(entries), ["launcher.exe", "server_address.txt"])
        self.assertEqual(entries["server_address.txt"], (ADDRESS + "\n").encode())
        self.assertTrue(entries["launcher.exe"].startswith(b"MZ"))
        self.assertIn(f"{self.zip} ({self.zip.stat().st_size} bytes)", self.output)
        self.assertIn("https://gra.example:8443/?desktop=1&launcher=KT57", self.output)
        checksum = (self.tmp / "out1" / "launcher.zip.sha256").read_text()
        expected = subprocess.run(["sha256sum", "launcher.zip"], cwd=self.zip.parent, capture_output=True,
                                  text=True, check=True).stdout
        self.assertEqual(checksum, expected)

    def test_linux_tarball_holds_exactly_the_launcher_and_the_address(self):
        tarball = self.tmp / "out1" / "launcher-linux.tar.gz"
        with tarfile.open(tarball) as archive:
            members = {member.name: member for member in archive.getmembers()}
            self.assertEqual(sorted(members), ["launcher", "server_address.txt"])
            self.assertEqual(archive.extractfile("server_address.txt").read(), (ADDRESS + "\n").encode())
            launcher = archive.extractfile("launcher").read()
        self.assertTrue(all(m.isfile() and (m.uid, m.gid, m.mtime) == (0, 0, 315532800) for m in members.values()))
        self.assertEqual((members["launcher"].mode, members["server_address.txt"].mode), (0o755, 0o644))
        # ELF, 64-bit, little-endian, x86-64, and stripped of its symbol table.
        self.assertEqual(launcher[:6], b"\x7fELF\x02\x01")
        self.assertEqual(int.from_bytes(launcher[18:20], "little"), 0x3E)
        (self.tmp / "launcher").write_bytes(launcher)
        sections = subprocess.run(["objdump", "-h", str(self.tmp / "launcher")], capture_output=True, text=True,
                                  check=True).stdout
        self.assertNotIn(".symtab", sections)
        self.assertNotIn(".debug", sections)
        checksum = (self.tmp / "out1" / "launcher-linux.tar.gz.sha256").read_text()
        self.assertRegex(checksum, r"^[0-9a-f]{64}  launcher-linux\.tar\.gz\n$")
        self.assertIn(f"{tarball} ({tarball.stat().st_size} bytes)", self.output)

    def test_second_build_elsewhere_later_is_byte_identical(self):
        time.sleep(1.1)  # a different second for anything that might stamp time
        other = copy_tree(self.tmp / "second-folder")
        result = package(other, ADDRESS, "--out", str(self.tmp / "out2"))
        self.assertEqual(result.returncode, 0, result.stderr)
        first, second = zip_entries(self.zip), zip_entries(self.tmp / "out2" / "launcher.zip")
        self.assertEqual(first["launcher.exe"], second["launcher.exe"])
        self.assertEqual(self.zip.read_bytes(), (self.tmp / "out2" / "launcher.zip").read_bytes())
        self.assertNotIn(str(self.tmp).encode(), first["launcher.exe"], "no build path in the exe")
        tarballs = [self.tmp / out / "launcher-linux.tar.gz" for out in ("out1", "out2")]
        self.assertEqual(tarballs[0].read_bytes(), tarballs[1].read_bytes())

    def test_addresses_the_launcher_refuses_are_refused_with_its_text(self):
        cases = [("ftp://192.0.2.7", "Nieprawidlowy adres w server_address.txt"),
                 ("http://192.0.2.7/game", "Nieprawidlowy adres w server_address.txt"),
                 ("http://a.example\nhttp://b.example", "Nieprawidlowy adres w server_address.txt"),
                 ("", "Nieprawidlowy adres w server_address.txt"),
                 ("http://192.0.2.7:0", "Nieprawidlowy port"),
                 ("http://192.0.2.7:65536", "Nieprawidlowy port")]
        for address, text in cases:
            with self.subTest(address=address):
                out = self.tmp / "refused"
                result = package(self.tree, address, "--out", str(out))
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(text, result.stderr)
                self.assertFalse((out / "launcher.zip").exists())

    def test_exe_carries_manifest_and_version(self):
        exe = self.tmp / "launcher.exe"
        exe.write_bytes(zip_entries(self.zip)["launcher.exe"])
        manifest = subprocess.run(["wrestool", "-x", "--raw", "--type=24", str(exe)], capture_output=True, check=True).stdout
        for needle in (b'level="asInvoker"', b">PerMonitorV2<", b">UTF-8</activeCodePage>",
                       b'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'):
            self.assertIn(needle, re.sub(rb"\s+", b" ", manifest))
        version = subprocess.run(["wrestool", "-x", "--raw", "--type=16", str(exe)], capture_output=True, check=True).stdout
        project = re.search(r"project\(launcher VERSION (\S+)", (SOURCE / "CMakeLists.txt").read_text()).group(1)
        for text in ("Morvek 181.5 KT57", project, "launcher.exe"):
            self.assertIn(text.encode("utf-16-le"), version)
        # No packer: the sections are the linker's own.
        dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", str(exe)], capture_output=True, text=True,
                              check=True).stdout
        self.assertNotRegex(dump.lower(), r"upx|\.packed|aspack")

    def test_signing_round_trip(self):
        keys = self.tmp / "keys"
        keys.mkdir()
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=Launcher test signer", "-keyout", keys / "key.pem", "-out", keys / "cert.pem"],
                       check=True, capture_output=True)
        subprocess.run(["openssl", "pkcs12", "-export", "-inkey", keys / "key.pem", "-in", keys / "cert.pem",
                        "-out", keys / "signer.p12", "-passout", "pass:throwaway-secret"], check=True,
                       capture_output=True)
        (keys / "password").write_text("throwaway-secret")
        for how, args, env in (("variable", [], {"LAUNCHER_SIGN_PASSWORD": "throwaway-secret"}),
                               ("file", ["--password-file", str(keys / "password")], {})):
            with self.subTest(password_from=how):
                out = self.tmp / f"signed-{how}"
                result = package(self.tree, ADDRESS, "--out", str(out), "--sign", str(keys / "signer.p12"), *args,
                                 env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("throwaway-secret", result.stdout + result.stderr)
                exe = out / "launcher.exe"
                exe.write_bytes(zip_entries(out / "launcher.zip")["launcher.exe"])
                verify = subprocess.run(["osslsigncode", "verify", "-CAfile", str(keys / "cert.pem"), "-in", str(exe)],
                                        capture_output=True, text=True)
                self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)
        unsigned = package(self.tree, ADDRESS, "--out", str(self.tmp / "x"), "--sign", str(keys / "signer.p12"),
                           env={"LAUNCHER_SIGN_PASSWORD": ""})
        self.assertNotEqual(unsigned.returncode, 0, "signing without a password must stop")


if __name__ == "__main__":
    unittest.main(verbosity=2)
