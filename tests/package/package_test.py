#!/usr/bin/env python3
"""Checks the package command as a server operator uses it: the ZIP's and
the Linux tarball's contents (the notices of the code linked into each
launcher among them), the SPDX document and build record beside them,
byte-identical rebuilds, refused addresses, the exe's manifest, version
resource and icon, the signing round trip, its command line, a checkout
moved with its build folder, and two runs at once; and,
with nothing built, the signing options' usage errors and the suite name that
scripts/in-debian takes.

Usage: package_test.py [SOURCE_DIR] [UNITTEST OPTIONS AND TESTS]
  e.g. package_test.py . UsageErrorTest   (seconds: nothing is built)
"""

import contextlib
import hashlib
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tarfile
import tempfile
import textwrap
import time
import unittest
import zipfile
from pathlib import Path

from buildroot import lock as locks, root as roots
# A PNG writer with no dependencies, and the one choice of ImageMagick's command.
from make_icon import imagemagick, png
from support.build import identity, notices
from support.packaging import Checkout, copy_tree, finish, package, packaging
from support.pe import icon_images, png_size
from support.signing import SOFTHSM, TOKEN_PIN as PIN, TokenKit, quiet, verify
from support.suite import run_suite

ADDRESS = "https://gra.example:8443"


def zip_entries(path: Path):
    with zipfile.ZipFile(path) as archive:
        return {info.filename: archive.read(info) for info in archive.infolist()}


def tar_entries(path: Path):
    with tarfile.open(path) as archive:
        return {member.name: archive.extractfile(member).read() for member in archive.getmembers()}


def sha256(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()


def exe_icons(exe_bytes: bytes, work: Path):
    """The exe's icon group as (side, PNG bytes) pairs, in the group's order."""
    exe = work / "icon-probe.exe"
    exe.write_bytes(exe_bytes)
    return [((png_size(image) or (None,))[0], image) for image in icon_images(exe)]


def pixels(image: bytes, work: Path):
    """{(x, y): "#RRGGBBAA"} of a PNG, read by ImageMagick."""
    (work / "pixels.png").write_bytes(image)
    text = subprocess.run([imagemagick(), str(work / "pixels.png"), "-depth", "8", "txt:-"], capture_output=True,
                          text=True, check=True).stdout
    return {(int(x), int(y)): colour for x, y, colour in re.findall(r"^(\d+),(\d+): \S+\s+(#[0-9A-F]{8})", text, re.M)}


def two_colour_png(path: Path, width: int, height: int):
    """Red over blue, halves: enough to see that the icon comes from it, upright."""
    path.write_bytes(png(width, [bytes([255, 0, 0, 255] * width) if y < height // 2
                                 else bytes([0, 0, 255, 255] * width) for y in range(height)]))


def make_signer(keys: Path) -> None:
    """A self-signed signer.p12 with its cert.pem, and its password in a file;
    signer-legacy.p12 holds the same in the RC2-40 format of OpenSSL 1.x."""
    keys.mkdir()
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=Launcher test signer", "-keyout", keys / "key.pem", "-out", keys / "cert.pem"],
                   check=True, capture_output=True)
    for name, legacy in (("signer.p12", []), ("signer-legacy.p12", ["-legacy"])):
        subprocess.run(["openssl", "pkcs12", "-export", *legacy, "-inkey", keys / "key.pem", "-in", keys / "cert.pem",
                        "-out", keys / name, "-passout", "pass:throwaway-secret"], check=True, capture_output=True)
    (keys / "password").write_text("throwaway-secret")


def socket_port() -> int:
    """A port on 127.0.0.1 that nothing listens on."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def processes():
    """{pid: (argv, environment block)} of every process now running. A
    process caught in exec (its arguments empty or changed between two reads)
    is left to the next sample, so that the environment is always the one of
    the program its arguments name."""
    found = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            with contextlib.suppress(OSError):
                argv = (entry / "cmdline").read_bytes()
                environment = (entry / "environ").read_bytes()
                if argv and argv == (entry / "cmdline").read_bytes():
                    found[int(entry.name)] = argv.split(b"\0"), environment
    return found


class UsageErrorTest(unittest.TestCase):
    """Mistakes on a command line, named with status 2 before anything is
    built: no package build first, so these run alone in seconds."""

    config: Checkout  # the command line's, set by run_suite

    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="launcher-usage-"))
        cls.addClassCleanup(shutil.rmtree, cls.tmp, ignore_errors=True)
        cls.kit = TokenKit(cls.tmp / "pki")
        cls.addClassCleanup(cls.kit.close)

    def test_token_signing_usage_errors_come_before_any_build(self):
        """Signing mistakes are named with status 2 in a checkout that was never
        built, and it stays unbuilt."""
        kit = self.kit
        tree = copy_tree(self.config.source, self.tmp / "unbuilt")
        certs = str(kit.chain)
        cases = [(["--sign", kit.uri, "--pkcs11-module", SOFTHSM], "needs --certs CHAIN.pem"),
                 (["--sign", kit.uri, "--certs", certs], "needs --pkcs11-module LIB.so"),
                 (kit.args(**{"--pkcs11-module": "/nowhere/libmissing.so"}), "no such library: /nowhere/libmissing.so"),
                 (kit.args(**{"--certs": "/nowhere/chain.pem"}), "--certs: cannot read /nowhere/chain.pem"),
                 (kit.args(**{"--sign": kit.uri + ";pin-value=" + PIN}), "no PIN in the URI"),
                 (kit.args(**{"--sign": kit.uri + "?pin-source=file:/x"}), "no PIN in the URI"),
                 (kit.args(**{"--sign": "pkcs11:pin-value=" + PIN + ";token=launcher-ci;object=signkey"}),
                  "no PIN in the URI"),
                 (kit.args(**{"--sign": "pkcs11:pin-source=file:/x;token=launcher-ci"}), "no PIN in the URI"),
                 (kit.args(**{"--sign": kit.uri + "?module-name=softhsm2&pin-value=" + PIN}), "no PIN in the URI"),
                 (kit.args(**{"--timestamp": "ftp://127.0.0.1/"}), "needs an http:// or https:// address"),
                 (kit.args(**{"--timestamp": "http://"}), "needs an http:// or https:// address"),
                 (kit.args(**{"--timestamp": "https://"}), "needs an http:// or https:// address"),
                 (kit.args(**{"--password-file": None}), "--sign needs --password-file or LAUNCHER_SIGN_PASSWORD"),
                 (kit.args(**{"--password-file": "/nowhere/pin"}), "--password-file: cannot read"),
                 (["--certs", certs], "--certs goes with --sign"),
                 (["--timestamp", kit.tsa], "--timestamp goes with --sign"),
                 (["--pkcs11-module", SOFTHSM], "--pkcs11-module goes with --sign"),
                 (["--sign", "/nowhere/signer.p12", "--password-file", str(kit.pin_file)], "--sign: cannot read"),
                 (["--sign", str(kit.pin_file), "--certs", certs, "--password-file", str(kit.pin_file)],
                  "--certs goes with a PKCS#11 URI"),
                 (["--sign", str(kit.pin_file), "--pkcs11-module", SOFTHSM, "--password-file", str(kit.pin_file)],
                  "--pkcs11-module goes with a PKCS#11 URI")]
        for args, message in cases:
            with self.subTest(args=args):
                result = package(tree, ADDRESS, *args, env=dict(kit.env, LAUNCHER_SIGN_PASSWORD=""))
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertNotIn(PIN, result.stderr)
        self.assertFalse((tree / "build").exists(), "nothing was built")

    def test_in_debian_takes_only_a_suite_name(self):
        """The suite names a root's folder and goes to mmdebstrap: a name that
        could leave the roots' folder, or that Debian does not spell so, stops
        the run before any root is made or entered."""
        # Stand-ins for what would make, enter or lock a root: should a name
        # get past the check, they write down that it did and stop the run.
        fake = self.tmp / "fake-root-tools"
        fake.mkdir()
        for tool in ("sudo", "flock", "mmdebstrap", "debootstrap", "unshare", "chroot", "mount", "apt-get"):
            (fake / tool).write_text(f'#!/bin/sh\necho {tool} >> "$FAKE_ROOT_LOG"\nexit 1\n')
            (fake / tool).chmod(0o755)
        log, roots = self.tmp / "root-tools.log", self.tmp / "in-debian" / "roots"
        env = dict(os.environ, PATH=f"{fake}:{os.environ['PATH']}", FAKE_ROOT_LOG=str(log),
                   LAUNCHER_ROOTS=str(roots))
        in_debian = ["bash", str(self.config.source / "scripts" / "in-debian")]
        for suite in ("../x", "Trixie", "", "x/../../etc", "trixie "):
            with self.subTest(suite=suite):
                result = subprocess.run([*in_debian, suite, "true"], env=env, capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr, f"scripts/in-debian: not a Debian suite name: {suite}\n"
                                                "Try 'scripts/in-debian --help'.\n")
                self.assertFalse(log.exists(), log.read_text() if log.exists() else "")
                self.assertFalse(roots.parent.exists(), "no roots' folder was made")
        # A suite name goes on to the roots: here, to the stand-ins.
        result = subprocess.run([*in_debian, "trixie", "true"], env=env, capture_output=True, text=True, timeout=60)
        self.assertNotEqual(result.returncode, 2, result.stderr)
        self.assertNotIn("not a Debian suite name", result.stderr)
        self.assertTrue(log.exists(), "a stand-in was reached")


class PackageTest(unittest.TestCase):
    config: Checkout  # the command line's, set by run_suite

    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="launcher-package-"))
        cls.addClassCleanup(shutil.rmtree, cls.tmp, ignore_errors=True)  # also when the set-up fails
        cls.tree = copy_tree(cls.config.source, cls.tmp / "first")
        result = package(cls.tree, ADDRESS, "--out", str(cls.tmp / "out1"))
        if result.returncode != 0:
            raise AssertionError(f"packaging failed:\n{result.stdout}\n{result.stderr}")
        cls.output = result.stdout
        cls.zip = cls.tmp / "out1" / "launcher.zip"
        # The product's identity, as CMake wrote it for the package's build.
        cls.identity = identity(cls.tree / "build" / "linux-release")
        # The build root the package was made in, whose files the notices quote.
        cls.root = roots.folder(locks.read(cls.tree / "toolchain.lock").suite)

    def licence(self, package: str) -> str:
        """A package's licence terms as the build root holds them."""
        return (self.root / "usr/share/doc" / package / "copyright").read_text(encoding="utf-8").rstrip("\n") + "\n"

    def test_zip_holds_exactly_the_exe_the_address_and_the_notices(self):
        entries = zip_entries(self.zip)
        self.assertEqual(sorted(entries), ["LICENSES.txt", "launcher.exe", "server_address.txt"])
        self.assertEqual(entries["server_address.txt"], (ADDRESS + "\n").encode())
        self.assertTrue(entries["launcher.exe"].startswith(b"MZ"))
        # For Notepad: a byte-order mark and CRLF; MinGW-w64's runtime's
        # terms, as the root's package gives them, and no Linux notice.
        notices = entries["LICENSES.txt"]
        self.assertTrue(notices.startswith(b"\xef\xbb\xbf"))
        self.assertEqual(notices.count(b"\n"), notices.count(b"\r\n"))
        text = notices.decode("utf-8-sig").replace("\r\n", "\n")
        mingw = roots.versions(self.root, ["mingw-w64-x86-64-dev"])["mingw-w64-x86-64-dev"]
        self.assertIn(f"\nmingw-w64-x86-64-dev {mingw}, in launcher.exe\n", text)
        self.assertTrue(text.endswith("\n\n" + self.licence("mingw-w64-x86-64-dev")))
        self.assertNotIn("musl", text)
        self.assertIn(f"{self.zip} ({self.zip.stat().st_size} bytes)", self.output)
        self.assertIn("https://gra.example:8443/?desktop=1&launcher=" + self.identity["LAUNCHER_ID"], self.output)
        checksum = (self.tmp / "out1" / "launcher.zip.sha256").read_text()
        expected = subprocess.run(["sha256sum", "launcher.zip"], cwd=self.zip.parent, capture_output=True,
                                  text=True, check=True).stdout
        self.assertEqual(checksum, expected)

    def test_linux_tarball_holds_exactly_the_launcher_the_address_and_the_notices(self):
        tarball = self.tmp / "out1" / "launcher-linux.tar.gz"
        with tarfile.open(tarball) as archive:
            members = {member.name: member for member in archive.getmembers()}
            self.assertEqual(sorted(members), ["LICENSES.txt", "launcher", "server_address.txt"])
            self.assertEqual(archive.extractfile("server_address.txt").read(), (ADDRESS + "\n").encode())
            launcher = archive.extractfile("launcher").read()
            notices = archive.extractfile("LICENSES.txt").read().decode()
        self.assertTrue(all(m.isfile() and (m.uid, m.gid, m.mtime) == (0, 0, 315532800) for m in members.values()))
        self.assertEqual((members["launcher"].mode, members["server_address.txt"].mode, members["LICENSES.txt"].mode),
                         (0o755, 0o644, 0o644))
        # musl's terms, as the root's package gives them, and no Windows notice.
        musl = roots.versions(self.root, ["musl-dev"])["musl-dev"]
        self.assertIn(f"\nmusl-dev {musl}, in launcher\n", notices)
        self.assertTrue(notices.endswith("\n\n" + self.licence("musl-dev")))
        self.assertNotIn("\r", notices)
        self.assertNotIn("mingw", notices.lower())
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
        other = copy_tree(self.config.source, self.tmp / "second-folder")
        result = package(other, ADDRESS, "--out", str(self.tmp / "out2"))
        self.assertEqual(result.returncode, 0, result.stderr)
        first, second = zip_entries(self.zip), zip_entries(self.tmp / "out2" / "launcher.zip")
        self.assertEqual(first["launcher.exe"], second["launcher.exe"])
        self.assertEqual(self.zip.read_bytes(), (self.tmp / "out2" / "launcher.zip").read_bytes())
        self.assertNotIn(str(self.tmp).encode(), first["launcher.exe"], "no build path in the exe")
        tarballs = [self.tmp / out / "launcher-linux.tar.gz" for out in ("out1", "out2")]
        self.assertEqual(tarballs[0].read_bytes(), tarballs[1].read_bytes())
        documents = [self.tmp / out / "launcher.spdx.json" for out in ("out1", "out2")]
        self.assertEqual(documents[0].read_bytes(), documents[1].read_bytes())

    def test_spdx_document_records_the_archives_and_what_each_launcher_links(self):
        out = self.tmp / "out1"
        path = out / "launcher.spdx.json"
        self.assertIn(f"spdx:    {path}", self.output)
        document = json.loads(path.read_text())
        self.assertEqual(document["spdxVersion"], "SPDX-2.3")
        elements = {element["SPDXID"]: element for element in document["packages"] + document["files"]}

        def related(element: str, kind: str) -> list[dict]:
            return [elements[relation["relatedSpdxElement"]] for relation in document["relationships"]
                    if (relation["spdxElementId"], relation["relationshipType"]) == (element, kind)]

        def digest(element: dict) -> str:
            return next(item["checksumValue"] for item in element["checksums"] if item["algorithm"] == "SHA256")

        archives = {archive["name"]: archive for archive in related("SPDXRef-DOCUMENT", "DESCRIBES")}
        self.assertEqual(sorted(archives), ["launcher-linux.tar.gz", "launcher.zip"])
        installed = roots.versions(self.root)
        cases = [("launcher.zip", zip_entries, "launcher.exe", "mingw-w64-x86-64-dev"),
                 ("launcher-linux.tar.gz", tar_entries, "launcher", "musl-dev")]
        for name, entries, launcher, c_runtime in cases:
            with self.subTest(name):
                self.assertEqual(digest(archives[name]), sha256((out / name).read_bytes()))
                held = entries(out / name)
                contained = {file["fileName"]: file for file in related(archives[name]["SPDXID"], "CONTAINS")}
                self.assertEqual(sorted(contained), sorted(f"./{member}" for member in held))
                for member, content in held.items():
                    self.assertEqual(digest(contained[f"./{member}"]), sha256(content), member)
                linked = related(contained[f"./{launcher}"]["SPDXID"], "STATIC_LINK")
                self.assertIn(c_runtime, [deb["name"] for deb in linked])
                for deb in linked:
                    self.assertEqual(deb["versionInfo"], installed[deb["name"]], deb["name"])
        # The build record names the document as it does the archives.
        record = (out / "launcher.buildinfo").read_text()
        self.assertIn(f"\n {sha256(path.read_bytes())} {path.stat().st_size} launcher.spdx.json\n", record)

    def test_addresses_the_launcher_refuses_are_refused_with_its_text(self):
        _, invalid, bad_port, _ = notices(self.identity)
        # The launcher's own text, after English words naming its notice.
        invalid = "the launcher would refuse this address with its invalid address notice: " + invalid
        bad_port = "the launcher would refuse this address with its invalid port notice: " + bad_port
        cases = [("ftp://192.0.2.7", invalid),
                 ("http://192.0.2.7/game", invalid),
                 ("http://a.example\nhttp://b.example", invalid),
                 ("", invalid),
                 ("http://" + "a" * 256, invalid),
                 ("http://192.0.2.7:0", bad_port),
                 ("http://192.0.2.7:65536", bad_port)]
        for address, text in cases:
            with self.subTest(address=address[:40]):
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
                 ("https://[v1.fe80::a+b]", "browsers do not open IPvFuture addresses"),
                 # By the IDNA table of Chrome's and Edge's Unicode, kept in the repository.
                 ("http://a\u2024b", "U+2024 ONE DOT LEADER, which the IDNA table of Unicode 17.0"),
                 ("http://a\U0004fffdb", "U+4FFFD, which Unicode 17.0 does not assign")]
        for address, reason in cases:
            with self.subTest(address=address):
                out = self.tmp / "rejected"
                result = package(self.tree, address, "--out", str(out))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("scripts/package: browsers would reject this address: ", result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertFalse((out / "launcher.zip").exists())

    def test_hosts_browsers_open_still_pack(self):
        # U+04C0 is allowed by the IDNA table of Chrome's and Edge's Unicode,
        # though that of the build root's ICU (Unicode 15.0) disallows it.
        for address in ("https://game.example:8443", "http://192.0.2.7", "http://[::1]:8080", "http://пример.рф",
                        "http://0x7f.1", "http://a\u04c0b"):
            with self.subTest(address=address):
                out = self.tmp / "opened"
                result = package(self.tree, address, "--out", str(out))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(zip_entries(out / "launcher.zip")["server_address.txt"], (address + "\n").encode())

    def test_hosts_only_chrome_and_edge_open_pack_with_a_warning(self):
        # Chrome and Edge read a full-width percent sign as an escape and open
        # a.com; Firefox refuses the address: the package is made and the
        # operator told why.
        address = "http://\uff05\uff14\uff11.com"
        out = self.tmp / "warned"
        result = package(self.tree, address, "--out", str(out))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stderr, r"(?m)^scripts/package: warning: some browsers may reject this "
                                        r"address: the host holds U\+FF05 FULLWIDTH PERCENT SIGN, .*they open a\.com")
        self.assertEqual(zip_entries(out / "launcher.zip")["server_address.txt"], (address + "\n").encode())

    def test_exe_carries_manifest_and_version(self):
        exe = self.tmp / "launcher.exe"
        exe.write_bytes(zip_entries(self.zip)["launcher.exe"])
        manifest = subprocess.run(["wrestool", "-x", "--raw", "--type=24", str(exe)], capture_output=True,
                                  check=True).stdout
        for needle in (b'level="asInvoker"', b">PerMonitorV2<", b">UTF-8</activeCodePage>",
                       b'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'):
            self.assertIn(needle, re.sub(rb"\s+", b" ", manifest))
        version = subprocess.run(["wrestool", "-x", "--raw", "--type=16", str(exe)], capture_output=True,
                                 check=True).stdout
        for text in (self.identity["LAUNCHER_CAPTION"], self.identity["LAUNCHER_VERSION"], "launcher.exe"):
            self.assertIn(text.encode("utf-16-le"), version)
        # No packer: the sections are the linker's own.
        dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", str(exe)], capture_output=True, text=True,
                              check=True).stdout
        self.assertNotRegex(dump.lower(), r"upx|\.packed|aspack")

    def test_operator_icon_replaces_ours_in_every_size_and_rebuilds_identically(self):
        ours = exe_icons(zip_entries(self.zip)["launcher.exe"], self.tmp)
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
        theirs = exe_icons(exe, self.tmp)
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
        make_signer(keys)
        by_file = ["--password-file", str(keys / "password")]
        for how, p12, args, env in (("variable", "signer.p12", [], {"LAUNCHER_SIGN_PASSWORD": "throwaway-secret"}),
                                    ("file", "signer.p12", by_file, {}),
                                    ("legacy-p12", "signer-legacy.p12", by_file, {})):
            with self.subTest(how):
                out = self.tmp / f"signed-{how}"
                result = package(self.tree, ADDRESS, "--out", str(out), "--sign", str(keys / p12), *args, env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("throwaway-secret", result.stdout + result.stderr)
                warnings = [line for line in result.stderr.splitlines() if "warning" in line]
                self.assertEqual(warnings, ["scripts/package: warning: no --timestamp, so the signature stops "
                                            "verifying when the certificate expires"])
                exe = out / "launcher.exe"
                exe.write_bytes(zip_entries(out / "launcher.zip")["launcher.exe"])
                verdict = verify(exe, keys / "cert.pem")
                self.assertEqual(verdict.returncode, 0, verdict.stdout + verdict.stderr)
                # SHA-256 for the exe's digest and for the signature over it:
                # with no timestamp server here to refuse SHA-1, only this shows it.
                self.assertEqual(re.findall(r"Message digest algorithm\s*: (\S+)", verdict.stdout),
                                 ["SHA256", "SHA256"])
        unsigned = package(self.tree, ADDRESS, "--out", str(self.tmp / "x"), "--sign", str(keys / "signer.p12"),
                           env={"LAUNCHER_SIGN_PASSWORD": ""})
        self.assertNotEqual(unsigned.returncode, 0, "signing without a password must stop")
        for p12 in ("signer.p12", "signer-legacy.p12"):
            with self.subTest("wrong password", p12=p12):
                out = self.tmp / "wrong-password"
                result = package(self.tree, ADDRESS, "--out", str(out), "--sign", str(keys / p12),
                                 env={"LAUNCHER_SIGN_PASSWORD": "not-the-secret"})
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f"cannot open {keys / p12} with that password", result.stderr)
                self.assertFalse(out.exists(), "nothing written to --out")

    @classmethod
    def token_kit(cls) -> TokenKit:
        """One token, CA and timestamp authority for the tests that need them."""
        if not hasattr(cls, "kit"):
            cls.kit = TokenKit(cls.tmp / "pki")
            cls.addClassCleanup(cls.kit.close)
        return cls.kit

    def signed_exe(self, out: Path) -> Path:
        exe = out / "launcher.exe"
        exe.write_bytes(zip_entries(out / "launcher.zip")["launcher.exe"])
        return exe

    def test_token_signing_round_trip(self):
        """Signed through the token and timestamped, the exe verifies up to the
        test root and the TSA's, and without its signature it is the unsigned exe."""
        kit = self.token_kit()
        out = self.tmp / "token-signed"
        result = package(self.tree, ADDRESS, "--out", str(out), *kit.args(), env=kit.env)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("warning", result.stderr)
        self.assertNotIn(PIN, result.stdout + result.stderr)
        exe = self.signed_exe(out)
        verdict = verify(exe, kit.root, kit.tsa_root)
        self.assertEqual(verdict.returncode, 0, verdict.stdout + verdict.stderr)
        self.assertIn("Timestamp Server Signature verification: ok", verdict.stdout)
        self.assertIn("Signature verification: ok", verdict.stdout)
        self.assertRegex(verdict.stdout, r"Subject: /CN=Launcher Test Signer")
        # Verified against another root, the chain fails: the check above means something.
        elsewhere = verify(exe, kit.tsa_root, kit.tsa_root)
        self.assertNotEqual(elsewhere.returncode, 0)
        stripped = self.tmp / "token-stripped.exe"
        quiet("osslsigncode", "remove-signature", "-in", exe, "-out", stripped)
        unsigned = zip_entries(self.zip)["launcher.exe"]
        self.assertEqual(stripped.read_bytes(), unsigned)
        self.assertGreater(exe.stat().st_size, len(unsigned))

    def test_token_signing_refusals(self):
        """Each failure is named, ends with status 1 and leaves nothing in --out."""
        kit = self.token_kit()
        wrong = kit.work / "wrong-pin"
        wrong.write_text("not-the-pin\n")
        closed = socket_port()
        cases = [("wrong PIN", {"--password-file": str(wrong)}, "the token refused the PIN"),
                 ("key of another certificate", {"--certs": str(kit.work / "stranger-chain.pem")},
                  r"the key does not match the certificate|not made by the key of the first certificate"),
                 ("no such token", {"--sign": "pkcs11:token=absent;object=signkey"}, "no token holds the key"),
                 ("no such key", {"--sign": "pkcs11:token=launcher-ci;object=lost"}, "no token holds the key"),
                 ("TSA unreachable", {"--timestamp": f"http://127.0.0.1:{closed}/"},
                  f"the timestamp server http://127.0.0.1:{closed}/ gave no timestamp"),
                 ("TSA answers an error", {"--timestamp": kit.tsa + "broken"}, "gave no timestamp")]
        for name, changes, reason in cases:
            with self.subTest(name):
                out = self.tmp / "token-refused"
                result = package(self.tree, ADDRESS, "--out", str(out), *kit.args(**changes), env=kit.env)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertRegex(result.stderr, rf"^scripts/package: .*({reason})")
                self.assertNotIn(PIN, result.stdout + result.stderr)
                self.assertFalse(out.exists(), "nothing written to --out")

    def test_a_signature_that_fails_the_checks_after_signing_is_not_packed(self):
        """A signing tool that leaves out the timestamp it was asked for, or
        that signs another exe than the one it is given, makes a signature
        that verifies; the checks after signing stop the run all the same."""
        kit = self.token_kit()
        real = shutil.which("osslsigncode")
        cases = [("timestamp left out", """
                     at = args.index("-ts")
                     del args[at:at + 2]
                     """, "the signed exe failed its check: the signature carries no RFC 3161 timestamp"),
                 ("another exe signed", """
                     at = args.index("-in") + 1
                     exe = bytearray(open(args[at], "rb").read())
                     exe[0x40] ^= 0x01  # in the DOS stub, which the signature covers
                     args[at] += ".changed"
                     open(args[at], "wb").write(exe)
                     """, "the signed exe without its signature differs from the unsigned one")]
        for number, (name, change, refusal) in enumerate(cases):
            with self.subTest(name):
                # osslsigncode itself, but for `sign` with its arguments changed first.
                fake = self.tmp / f"fake-signer-{number}"
                fake.mkdir()
                (fake / "osslsigncode").write_text(f"#!{sys.executable}\nimport os, sys\nargs = sys.argv[1:]\n"
                                                   f"if args[0] == 'sign':\n"
                                                   f"{textwrap.indent(textwrap.dedent(change), '    ')}"
                                                   f"os.execv({real!r}, [{real!r}, *args])\n")
                (fake / "osslsigncode").chmod(0o755)
                out = self.tmp / f"check-refused-{number}"
                result = package(self.tree, ADDRESS, "--out", str(out), *kit.args(),
                                 env=dict(kit.env, PATH=f"{fake}:{os.environ['PATH']}"))
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(f"scripts/package: {refusal}", result.stderr)
                self.assertFalse(out.exists(), "nothing written to --out")

    def test_pin_never_on_a_command_line(self):
        """While the package is signed, through a slow TSA so that the signing
        tool is seen running, no process's arguments hold the PIN, nor does
        the environment of any program the script starts (the script's own
        shell, and its subshells, began with it)."""
        kit = self.token_kit()
        kit.tsa_delay = 1.5
        self.addCleanup(setattr, kit, "tsa_delay", 0.0)
        out = self.tmp / "pin-watched"
        args = kit.args(**{"--password-file": None})
        seen_signing, leaks = False, []
        with packaging(self.tree, ADDRESS, "--out", str(out), *args,
                       env=dict(kit.env, LAUNCHER_SIGN_PASSWORD=PIN)) as process:
            while process.poll() is None:
                for pid, (argv, environment) in processes().items():
                    seen_signing |= any(part.endswith(b"osslsigncode") for part in argv[:1]) and b"sign" in argv
                    if any(PIN.encode() in part for part in argv):
                        leaks.append((pid, argv))
                    if PIN.encode() in environment and not argv[0].endswith(b"bash"):
                        leaks.append((pid, argv, "environment"))
                time.sleep(0.01)
            result = finish(process)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertTrue(seen_signing, "osslsigncode was never seen running")
        self.assertEqual(leaks, [])

    def test_signing_installs_the_pkcs11_engine_only_for_a_token(self):
        # As on a machine that lacks everything: dpkg-query finds nothing, and
        # flock, which apt-get runs under, writes down what it was asked to
        # install and stops the run there.
        if os.geteuid() != 0:
            self.skipTest("a user's installs go through sudo, which would find the real flock")
        fake = self.tmp / "fake-apt"
        fake.mkdir(exist_ok=True)
        (fake / "dpkg-query").write_text("#!/bin/sh\nexit 1\n")
        (fake / "flock").write_text('#!/bin/sh\nprintf "%s\\n" "$@" > "$FAKE_APT_LOG"\nexit 1\n')
        for tool in fake.iterdir():
            tool.chmod(0o755)
        any_file = self.tmp / "any-file"
        any_file.write_text("x")
        log = self.tmp / "apt.log"
        cases = [(["--sign", str(any_file)], False),
                 (["--sign", "pkcs11:token=t;object=k", "--certs", str(any_file), "--pkcs11-module", str(any_file)],
                  True)]
        for args, engine in cases:
            with self.subTest(args=args):
                log.unlink(missing_ok=True)
                result = package(self.tree, ADDRESS, *args, "--password-file", str(any_file),
                                 env={"PATH": f"{fake}:{os.environ['PATH']}", "FAKE_APT_LOG": str(log)})
                self.assertNotEqual(result.returncode, 0)
                asked = log.read_text().split()
                self.assertIn("osslsigncode", asked)
                self.assertEqual("libengine-pkcs11-openssl" in asked, engine, asked)

    def test_command_line(self):
        """Paths are taken from the caller's folder; usage errors are named, on stderr, with status 2."""
        caller = self.tmp / "caller"
        caller.mkdir()
        result = package(self.tree, ADDRESS, "--out", "relative-out", cwd=caller)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((caller / "relative-out" / "launcher.zip").read_bytes(), self.zip.read_bytes())
        self.assertFalse((self.tree / "relative-out").exists())
        cases = [(["--out"], "--out needs a value"), (["--sign"], "--sign needs a value"),
                 (["--sign", "x.p12", "--password-file"], "--password-file needs a value"),
                 (["--out", "--sign", "x.p12"], "--out needs a value"), (["--out="], "--out needs a value"),
                 (["--frobnicate"], "unknown option --frobnicate"), (["http://a", "http://b"], "only one address"),
                 (["--password-file", "p"], "--password-file goes with --sign")]
        for args, message in cases:
            with self.subTest(args=args):
                result = package(self.tree, *args, cwd=caller)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)
                self.assertNotIn("unbound variable", result.stderr)
                self.assertEqual(result.stdout, "")
        shown = package(self.tree, "--help", cwd=caller)
        self.assertEqual(shown.returncode, 0)
        for option in ("ADDRESS", "--out DIR", "--sign CERT.p12", "--sign 'pkcs11:...'", "--certs CHAIN.pem",
                       "--pkcs11-module LIB.so", "--timestamp URL", "--password-file FILE", "--help"):
            self.assertIn(option, shown.stdout)

    def test_relative_signing_paths_are_from_the_callers_folder(self):
        keys = self.tmp / "relative-keys"
        make_signer(keys)
        result = package(self.tree, ADDRESS, "--out", "out", "--sign", "signer.p12", "--password-file", "password",
                         cwd=keys)
        self.assertEqual(result.returncode, 0, result.stderr)
        exe = keys / "launcher.exe"
        exe.write_bytes(zip_entries(keys / "out" / "launcher.zip")["launcher.exe"])
        verdict = verify(exe, keys / "cert.pem")
        self.assertEqual(verdict.returncode, 0, verdict.stdout + verdict.stderr)

    def test_checkout_moved_with_its_build_folder(self):
        moved = copy_tree(self.tree, self.tmp / "moved", build=True)
        self.assertTrue((moved / "build" / "windows-release" / "CMakeCache.txt").exists())
        result = package(moved, ADDRESS, "--out", str(self.tmp / "out-moved"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual((self.tmp / "out-moved" / "launcher.zip").read_bytes(), self.zip.read_bytes())

    def test_a_linux_launcher_linked_to_the_systems_libraries_is_refused(self):
        # A copy whose shipped Linux build lost its static toolchain: the
        # launcher then needs glibc's loader and libc.so.6, which NixOS and
        # musl systems lack.
        tree = copy_tree(self.tree, self.tmp / "dynamic", build=True)
        presets = tree / "CMakePresets.json"
        settings = json.loads(presets.read_text())
        for preset in settings["configurePresets"]:
            if preset["name"] == "linux-release":
                del preset["toolchainFile"]
        presets.write_text(json.dumps(settings))
        shutil.rmtree(tree / "build" / "linux-release")
        out = self.tmp / "out-dynamic"
        result = package(tree, ADDRESS, "--out", str(out))
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("build/linux-release/launcher cannot ship as the Linux launcher: it needs a program "
                      "interpreter, /lib64/ld-linux-x86-64.so.2", result.stderr)
        self.assertIn("it needs the library libc.so.6", result.stderr)
        self.assertFalse(out.exists(), "nothing is packed")

    def test_two_runs_at_once_take_turns(self):
        # A fresh copy, so that both runs have everything to build.
        tree = copy_tree(self.config.source, self.tmp / "together")
        outs = [self.tmp / f"together-out{i}" for i in (1, 2)]
        with packaging(tree, ADDRESS, "--out", str(outs[0])) as first, \
                packaging(tree, ADDRESS, "--out", str(outs[1])) as second:
            results = [finish(first), finish(second)]
        for result in results:
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertTrue(any("waiting for another script" in result.stderr for result in results),
                        "one run waited for the other")
        for out in outs:
            self.assertEqual((out / "launcher.zip").read_bytes(), self.zip.read_bytes())


if __name__ == "__main__":
    run_suite(Checkout, source=".")
