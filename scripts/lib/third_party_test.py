#!/usr/bin/env python3
"""Checks third_party.py on a small fake root: each launcher's LICENSES.txt
(its packages at the root's versions, then the licence texts that must ship),
its bytes for Windows and for Linux, plain refusals when the root lacks a
package or a licence, that what it says is linked stays among the packages
toolchain.lock pins, and (where the machine's build root is made) that
Lucent's notice is spelt out as Debian ships it.

Usage: third_party_test.py
"""

import contextlib
import dataclasses
import io
import re
import subprocess
import sys
import unittest
from pathlib import Path

import third_party
from buildroot import lock as locks, root as roots
from support.scratch import test_folder

CHECKOUT = Path(__file__).resolve().parents[2]
# Versions no real root has, so that each one seen was read from the fixture.
VERSIONS = {"mingw-w64-x86-64-dev": ("9.0.0-7", "all", "mingw-w64", "9.0.0-7"),
            "gcc-mingw-w64-x86-64-win32": ("11.1.0-3+24.1", "amd64", "gcc-mingw-w64", "24.1"),
            "g++-mingw-w64-x86-64-win32": ("11.1.0-3+24.1", "amd64", "gcc-mingw-w64", "24.1"),
            "musl-dev": ("1:1.2.9-2", "amd64", "musl", "1:1.2.9-2"),
            "libgcc-12-dev": ("12.1.0-1", "amd64", "gcc-12", "12.1.0-1"),
            "libstdc++-12-dev": ("12.1.0-1", "amd64", "gcc-12", "12.1.0-1"),
            # The aarch64 launcher's: musl's arm64 package beside the amd64
            # one (multiarch), the cross compiler's of architecture all.
            "musl-dev:arm64": ("1:1.2.9-3", "arm64", "musl", "1:1.2.9-3"),
            "libgcc-12-dev-arm64-cross": ("12.1.0-1cross1", "all", "gcc-12-cross", "1"),
            "libstdc++-12-dev-arm64-cross": ("12.1.0-1cross1", "all", "gcc-12-cross", "1")}
MUSL_TEXT = "Upstream-Name: musl\n\nFiles: *\nCopyright: Rich Felker\nLicense: MIT\n Permission is granted.\n"
# Written with CRLF, as a copyright file might be, and with a name in UTF-8.
MINGW_TEXT = "Upstream-Name: mingw-w64\r\n\r\nFiles: *\r\nCopyright: J\u00f3zef and the project\r\nLicense: ZPL-2.1\r\n"


def fake_root(folder: Path, removed: tuple[str, ...] = (), unfinished: tuple[str, ...] = ()) -> Path:
    """A root with dpkg's status for VERSIONS, installed but for those
    `removed` (their configuration left) and those `unfinished` (unpacked,
    never configured), the licences of musl-dev (through a link, as Debian
    often ships a package's doc folder) and MinGW-w64, and os-release."""

    def state(name: str) -> str:
        return ("deinstall ok config-files" if name in removed else "install ok unpacked" if name in unfinished
                else "install ok installed")

    status = [f"Package: {name.split(':')[0]}\nStatus: {state(name)}\n"
              f"Maintainer: Debian <d@example.org>\nArchitecture: {arch}\nSource: {source} ({source_version})\n"
              f"Version: {version}\n{'Multi-Arch: same' + chr(10) if name.startswith('musl-dev') else ''}"
              "Description: x\n"
              for name, (version, arch, source, source_version) in VERSIONS.items()]
    (folder / "var/lib/dpkg").mkdir(parents=True)
    (folder / "var/lib/dpkg/status").write_text("\n".join(status))
    docs = folder / "usr/share/doc"
    (docs / "musl").mkdir(parents=True)
    (docs / "musl/copyright").write_text(MUSL_TEXT)
    (docs / "musl-dev").symlink_to("musl")
    (docs / "mingw-w64-x86-64-dev").mkdir()
    (docs / "mingw-w64-x86-64-dev/copyright").write_bytes(MINGW_TEXT.encode())
    (folder / "etc").mkdir()
    (folder / "etc/os-release").write_text('ID=debian\nVERSION_ID="12"\nVERSION_CODENAME=bookworm\n')
    return folder


class ThirdPartyTest(unittest.TestCase):
    def setUp(self):
        self.tmp = test_folder(self, "third-party")
        self.root = fake_root(self.tmp / "root")

    def run_main(self, *args) -> tuple[int, str]:
        said = io.StringIO()
        with contextlib.redirect_stderr(said):
            status = third_party.main(list(args), self.root)
        return status, said.getvalue()

    def test_each_launchers_notices_list_its_packages_then_the_texts_that_must_ship(self):
        cases = [("launcher-linux.tar.gz", "launcher", ["musl-dev", "libgcc-12-dev", "libstdc++-12-dev"], "musl-dev",
                  MUSL_TEXT, "mingw"),
                 ("launcher-linux-arm64.tar.gz", "launcher",
                  ["musl-dev:arm64", "libgcc-12-dev-arm64-cross", "libstdc++-12-dev-arm64-cross"], "musl-dev:arm64",
                  MUSL_TEXT, "mingw"),
                 ("launcher.zip", "launcher.exe",
                  ["mingw-w64-x86-64-dev", "gcc-mingw-w64-x86-64-win32", "g++-mingw-w64-x86-64-win32"],
                  "mingw-w64-x86-64-dev", MINGW_TEXT.replace("\r\n", "\n"), "musl")]
        for archive, name, packages, shipped, text, other in cases:
            with self.subTest(archive):
                notices = third_party.notices(self.root, third_party.binary(archive))
                self.assertTrue(notices.startswith(f"Third-party code in {name}\n"))
                listed = [notices.index(f"\n- {package} {VERSIONS[package][0]}\n") for package in packages]
                self.assertEqual(listed, sorted(listed), "in the order they are linked")
                # The architectures of a package share its copyright file.
                header = notices.index(f"\n{shipped} {VERSIONS[shipped][0]}, in {name}\n"
                                       f"Licence terms from Debian's /usr/share/doc/{shipped.split(':')[0]}/copyright\n")
                self.assertGreater(header, listed[-1])
                self.assertTrue(notices.endswith("\n\n" + text), "the whole text, last")
                # GCC's runtime ships no text, but says once why.
                self.assertEqual(len(re.findall(r"GCC\s+Runtime\s+Library\s+Exception", notices)), 1)
                self.assertEqual(notices.count("Licence terms from"), 1)
                self.assertNotIn(other, notices.lower())
                # Each Linux launcher names only its own machine's packages.
                self.assertEqual("arm64" in notices, "arm64" in archive)

    def test_a_package_is_said_to_have_its_terms_follow_exactly_when_they_do(self):
        for launcher in third_party.BINARIES:
            notices = third_party.notices(self.root, launcher)
            listing = notices.split("\n\n")[2]
            entries = re.findall(r"^- (\S+) \S+\n((?:  .*\n?)+)", listing, re.MULTILINE)
            self.assertEqual([package for package, _ in entries], [part.package for part in launcher.parts])
            for package, said in entries:
                with self.subTest(launcher=launcher.name, package=package):
                    sentence = " ".join(said.split())
                    doc = package.split(":")[0]  # the architectures of a package share its copyright file
                    ships = f"Licence terms from Debian's /usr/share/doc/{doc}/copyright\n" in notices
                    self.assertEqual(sentence.endswith("; its licence terms follow."), ships, sentence)
                    self.assertTrue(sentence.endswith("."), sentence)

    def test_a_name_with_hyphens_is_never_split_across_lines(self):
        # A reader searches for a package by its name: a line break after one
        # of its hyphens would hide it.
        exe = third_party.binary("launcher.zip")
        part = dataclasses.replace(exe.parts[0], what="MinGW-w64's C runtime, as Debian packs it in "
                                                      "gcc-mingw-w64-x86-64-win32, and more")
        notices = third_party.notices(self.root, dataclasses.replace(exe, parts=(part, *exe.parts[1:])))
        self.assertIn("\n  gcc-mingw-w64-x86-64-win32, and more; its licence terms follow.\n", notices)
        self.assertEqual([line for line in notices.splitlines() if line.endswith("-")], [])

    def test_its_own_lines_fit_72_columns_and_a_word_longer_is_kept_whole(self):
        # Notepad and a terminal show 80 columns; the rules are as wide as the text.
        for launcher in third_party.BINARIES:
            with self.subTest(launcher.name):
                notices = third_party.notices(self.root, launcher)
                own = notices.split("\n\n\n", 1)[0].splitlines()
                self.assertLessEqual(max(map(len, own)), 72, own)
                self.assertGreaterEqual(max(map(len, own)), 60, "wrapped, not cut short")
                rules = [line for line in notices.splitlines() if set(line) == {"="}]
                self.assertEqual(rules, ["=" * 72] * 2)
        exe = third_party.binary("launcher.zip")
        long = "mingw-w64-crt/" + "x" * 70 + ".c"
        part = dataclasses.replace(exe.parts[0], what=f"MinGW-w64's C runtime, as built from {long}")
        notices = third_party.notices(self.root, dataclasses.replace(exe, parts=(part, *exe.parts[1:])))
        self.assertIn(f"\n  {long};\n", notices)

    def test_the_command_line_is_read_past_the_scripts_name(self):
        script = Path(third_party.__file__)
        for args, status, said in [([], 2, "third_party.py ARCHIVE OUT"), (["launcher.zip"], 2, "third_party.py ARCHIVE"),
                                   (["launcher.app", str(self.tmp / "out.txt")], 1,
                                    "third_party.py: no archive is called launcher.app")]:
            with self.subTest(args=args):
                done = subprocess.run([sys.executable, str(script), *args], capture_output=True, text=True)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(said, done.stderr)
                self.assertNotIn("Traceback", done.stderr)

    def test_windows_players_get_crlf_and_a_byte_order_mark_and_linux_ones_plain_utf8(self):
        for name, windows in (("launcher.zip", True), ("launcher-linux.tar.gz", False),
                              ("launcher-linux-arm64.tar.gz", False)):
            with self.subTest(name):
                out = self.tmp / f"{name}.txt"
                self.assertEqual(self.run_main(name, str(out)), (0, ""))
                data = out.read_bytes()
                text = third_party.notices(self.root, third_party.binary(name))
                if windows:
                    self.assertTrue(data.startswith(b"\xef\xbb\xbf"))
                    self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "no bare LF")
                    self.assertNotIn(b"\r\r", data)
                    self.assertEqual(data.decode("utf-8-sig").replace("\r\n", "\n"), text)
                    self.assertIn("J\u00f3zef", text)
                else:
                    self.assertEqual(data, text.encode())
                    self.assertNotIn(b"\r", data)
                self.assertEqual(self.run_main(name, str(out))[0], 0)
                self.assertEqual(out.read_bytes(), data, "the same root, the same bytes")

    def test_what_the_root_lacks_is_named_without_a_traceback(self):
        (self.root / "usr/share/doc/musl/copyright").unlink()
        (self.root / "usr/share/doc/mingw-w64-x86-64-dev/copyright").write_bytes(b"J\xf3zef in Latin-1\n")
        bare = fake_root(self.tmp / "bare", removed=("libgcc-12-dev",))
        unpacked = fake_root(self.tmp / "unpacked", unfinished=("g++-mingw-w64-x86-64-win32",))
        # Its amd64 musl-dev is no stand-in for the arm64 one.
        no_arm64 = fake_root(self.tmp / "no-arm64", removed=("musl-dev:arm64",))
        cases = [(self.root, "launcher-linux.tar.gz", "cannot read musl-dev's licence, /usr/share/doc/musl-dev/copyright in the "
                                         "build root (No such file or directory); make the root afresh"),
                 (self.root, "launcher-linux-arm64.tar.gz", "cannot read musl-dev's licence, "
                                                            "/usr/share/doc/musl-dev/copyright in the build root"),
                 (self.root, "launcher.zip", "cannot read mingw-w64-x86-64-dev's licence, "
                                             "/usr/share/doc/mingw-w64-x86-64-dev/copyright in the build root "
                                             "(not UTF-8)"),
                 (bare, "launcher-linux.tar.gz", "the build root has no libgcc-12-dev installed"),
                 (no_arm64, "launcher-linux-arm64.tar.gz", "the build root has no musl-dev:arm64 installed"),
                 (unpacked, "launcher.zip", "the build root has no g++-mingw-w64-x86-64-win32 installed"),
                 (self.root, "launcher.exe", "no archive is called launcher.exe; there are launcher.zip, "
                                             "launcher-linux.tar.gz, launcher-linux-arm64.tar.gz")]
        for root, name, said in cases:
            with self.subTest(said):
                self.root = root
                out = self.tmp / "LICENSES.txt"
                status, stderr = self.run_main(name, str(out))
                self.assertEqual(status, 1)
                self.assertTrue(stderr.startswith(f"third_party.py: {said}"), stderr)
                self.assertFalse(out.exists())

    def test_what_is_linked_is_pinned_and_every_licence_is_spelt_out(self):
        # A compiler or C library moved on in the lock without this table
        # following would name packages no longer in the root.
        pins = locks.read(CHECKOUT / "toolchain.lock").pins
        for launcher in third_party.BINARIES:
            for part in launcher.parts:
                with self.subTest(part.package):
                    self.assertIn(part.package, pins)
                    for ref in (word for word in part.licence.split() if word.startswith("LicenseRef-")):
                        self.assertIn(ref, third_party.LICENCE_REFS, "an SPDX document must carry its text")

    def test_lucents_notice_is_spelt_out_as_debian_ships_it(self):
        # Read from the machine's build root, the one its text was taken from.
        copyright_file = (roots.folder(locks.read(CHECKOUT / "toolchain.lock").suite)
                          / "usr/share/doc/mingw-w64-x86-64-dev/copyright")
        if not copyright_file.is_file():
            self.skipTest(f"no {copyright_file}: scripts/build-root makes the build root")
        paragraph = re.search(r"^License: Lucent\n((?: .*\n)+)", copyright_file.read_text(), re.MULTILINE)
        self.assertIsNotNone(paragraph, f"{copyright_file} no longer holds Lucent's notice")
        text = "\n".join("" if line == " ." else line[1:] for line in paragraph.group(1).rstrip("\n").split("\n"))
        self.assertEqual(third_party.LICENCE_REFS["LicenseRef-gdtoa"][1], text)


if __name__ == "__main__":
    unittest.main()
