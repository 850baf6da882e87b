#!/usr/bin/env python3
"""Checks the package command as a server operator uses it: the ZIP's
contents, byte-identical rebuilds, refused addresses, the exe's manifest and
version resource, and the signing round trip.

Usage: package_test.py SOURCE_DIR
"""

import os
import re
import shutil
import struct
import subprocess
import sys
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


def icon_images(exe_bytes: bytes, work: Path):
    """The exe's icon group as (side, PNG bytes) pairs, in the group's order."""
    exe = work / "icon-probe.exe"
    exe.write_bytes(exe_bytes)
    group = subprocess.run(["wrestool", "-x", "--type=14", str(exe)], capture_output=True, check=True).stdout
    images = []
    for i in range(struct.unpack_from("<H", group, 4)[0]):
        length, offset = struct.unpack_from("<II", group, 6 + 16 * i + 8)
        image = group[offset:offset + length]
        images.append((struct.unpack(">I", image[16:20])[0] if image.startswith(b"\x89PNG") else None, image))
    return images


def pixels(image: bytes, work: Path):
    """{(x, y): "#RRGGBBAA"} of a PNG, read by ImageMagick."""
    (work / "pixels.png").write_bytes(image)
    text = subprocess.run(["convert-im6.q16", str(work / "pixels.png"), "-depth", "8", "txt:-"], capture_output=True,
                          text=True, check=True).stdout
    return {(int(x), int(y)): colour for x, y, colour in re.findall(r"^(\d+),(\d+): \S+\s+(#[0-9A-F]{8})", text, re.M)}


def two_colour_png(path: Path, width: int, height: int):
    """Red over blue, halves: enough to see that the icon comes from it, upright."""
    sys.path.insert(0, str(SOURCE / "launcher" / "icon"))
    from make_icon import png  # noqa: E402  (a writer with no dependencies)
    path.write_bytes(png(width, [bytes([255, 0, 0, 255] * width) if y < height // 2
                                 else bytes([0, 0, 255, 255] * width) for y in range(height)]))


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

    def test_second_build_elsewhere_later_is_byte_identical(self):
        time.sleep(1.1)  # a different second for anything that might stamp time
        other = copy_tree(self.tmp / "second-folder")
        result = package(other, ADDRESS, "--out", str(self.tmp / "out2"))
        self.assertEqual(result.returncode, 0, result.stderr)
        first, second = zip_entries(self.zip), zip_entries(self.tmp / "out2" / "launcher.zip")
        self.assertEqual(first["launcher.exe"], second["launcher.exe"])
        self.assertEqual(self.zip.read_bytes(), (self.tmp / "out2" / "launcher.zip").read_bytes())
        self.assertNotIn(str(self.tmp).encode(), first["launcher.exe"], "no build path in the exe")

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

    def test_hosts_browsers_would_reject_are_refused_with_the_reason(self):
        cases = [("http://1.2.3.4.5", "read it as an IPv4 address, but it has more than four parts"),
                 ("http://a%2Fb", "the forbidden character '/' (after percent-decoding %2F)"),
                 ("http://a%40evil.example", "the forbidden character '@' (after percent-decoding %40)"),
                 ("http://%FF", "the host is not valid UTF-8 after percent-decoding"),
                 ("http://a\u00a0b", "the host holds U+00A0, a white-space character"),
                 ("https://[v1.fe80::a+b]", "browsers do not open IPvFuture addresses")]
        for address, reason in cases:
            with self.subTest(address=address):
                out = self.tmp / "rejected"
                result = package(self.tree, address, "--out", str(out))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("scripts/package: browsers would reject this address: ", result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertFalse((out / "launcher.zip").exists())

    def test_hosts_browsers_open_still_pack(self):
        for address in ("https://game.example:8443", "http://192.0.2.7", "http://[::1]:8080", "http://пример.рф",
                        "http://0x7f.1"):
            with self.subTest(address=address):
                out = self.tmp / "opened"
                result = package(self.tree, address, "--out", str(out))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(zip_entries(out / "launcher.zip")["server_address.txt"], (address + "\n").encode())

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

    def test_operator_icon_replaces_ours_in_every_size_and_rebuilds_identically(self):
        ours = icon_images(zip_entries(self.zip)["launcher.exe"], self.tmp)
        self.assertEqual([side for side, _ in ours], [16, 24, 32, 48, 256])
        caller = self.tmp / "operator"
        (caller / "art").mkdir(parents=True)
        two_colour_png(caller / "art" / "icon.png", 300, 300)
        zips = []
        shutil.copy(caller / "art" / "icon.png", caller / "icon-copy.png")
        for run, icon in enumerate(("art/icon.png", "icon-copy.png")):
            out = self.tmp / f"icon-out{run}"
            # A relative --icon is the caller's, not the script's.
            result = subprocess.run(["bash", str(self.tree / "scripts" / "package"), ADDRESS, "--out", str(out),
                                     "--icon", icon], cwd=caller, capture_output=True, text=True, timeout=900)
            self.assertEqual(result.returncode, 0, result.stderr)
            zips.append((out / "launcher.zip").read_bytes())
        self.assertEqual(zips[0], zips[1], "same icon, same package")
        exe = zip_entries(self.tmp / "icon-out0" / "launcher.zip")["launcher.exe"]
        theirs = icon_images(exe, self.tmp)
        self.assertEqual([side for side, _ in theirs], [16, 24, 32, 48, 256])
        for side, image in theirs:
            with self.subTest(side=side):
                colours = pixels(image, self.tmp)
                self.assertEqual(colours[(0, 0)], "#FF0000FF")
                self.assertEqual(colours[(side - 1, side - 1)], "#0000FFFF")

    def test_unusable_icons_are_refused_with_the_reason(self):
        art = self.tmp / "bad-icons"
        art.mkdir()
        two_colour_png(art / "wide.png", 300, 200)
        two_colour_png(art / "small.png", 128, 128)
        (art / "notes.png").write_text("not a picture\n")
        good = art / "cut.png"
        two_colour_png(good, 300, 300)
        good.write_bytes(good.read_bytes()[:60])
        cases = [("wide.png", "300x200 px; the icon must be square"), ("small.png", "at least 256x256"),
                 ("notes.png", "is not a PNG image"), ("cut.png", "is not a readable PNG image"),
                 ("missing.png", "cannot read")]
        for name, reason in cases:
            with self.subTest(icon=name):
                out = self.tmp / "refused-icon"
                result = package(self.tree, ADDRESS, "--out", str(out), "--icon", str(art / name))
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stderr, rf"^scripts/package: --icon: .*{art / name}")
                self.assertIn(reason, result.stderr)
                self.assertFalse((out / "launcher.zip").exists())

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
