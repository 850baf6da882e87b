#!/usr/bin/env python3
"""What scripts/package makes, as an operator unpacks it: the ZIP's and the
Linux tarballs' contents (the notices of the code linked into each launcher
among them), the SPDX document and build record beside them, byte-identical
rebuilds elsewhere later, the exe's manifest and version resource, and an
operator's own icon in every size.

Usage: package_contents_test.py [SOURCE_DIR] [UNITTEST OPTIONS AND TESTS]
"""

import json
import re
import shutil
import subprocess
import tarfile
import time

from buildroot import root as roots
from package_cases import (ADDRESS, PackedCase, exe_icons, main, pixels, sha256, signer_record, tar_entries,
                           two_colour_png, zip_entries)
from root_cases import field
from support.packaging import copy_tree, package


class ArchiveContentsTest(PackedCase):
    """The archives of one package, and of rebuilds."""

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

    def test_linux_tarballs_hold_exactly_the_launcher_the_address_and_the_notices(self):
        # Each for its machine: x86-64 (ELF machine 0x3E), aarch64 (0xB7),
        # with its own musl's terms.
        cases = [("launcher-linux.tar.gz", "linux:  ", 0x3E, "musl-dev"),
                 ("launcher-linux-arm64.tar.gz", "arm64:  ", 0xB7, "musl-dev:arm64")]
        launchers = []
        for name, label, machine, musl_package in cases:
            with self.subTest(name):
                tarball = self.tmp / "out1" / name
                with tarfile.open(tarball) as archive:
                    members = {member.name: member for member in archive.getmembers()}
                    self.assertEqual(sorted(members), ["LICENSES.txt", "launcher", "server_address.txt"])
                    self.assertEqual(archive.extractfile("server_address.txt").read(), (ADDRESS + "\n").encode())
                    launcher = archive.extractfile("launcher").read()
                    notices = archive.extractfile("LICENSES.txt").read().decode()
                launchers.append(launcher)
                self.assertTrue(all(m.isfile() and (m.uid, m.gid, m.mtime) == (0, 0, 315532800)
                                    for m in members.values()))
                self.assertEqual((members["launcher"].mode, members["server_address.txt"].mode,
                                  members["LICENSES.txt"].mode), (0o755, 0o644, 0o644))
                # musl's terms, as the root's package gives them, and no Windows notice.
                musl = roots.versions(self.root, [musl_package])[musl_package]
                self.assertIn(f"\n{musl_package} {musl}, in launcher\n", notices)
                self.assertTrue(notices.endswith("\n\n" + self.licence("musl-dev")))
                self.assertNotIn("\r", notices)
                self.assertNotIn("mingw", notices.lower())
                # ELF, 64-bit, little-endian, its machine, and stripped of its symbol table.
                self.assertEqual(launcher[:6], b"\x7fELF\x02\x01")
                self.assertEqual(int.from_bytes(launcher[18:20], "little"), machine)
                (self.tmp / "launcher").write_bytes(launcher)
                sections = subprocess.run(["readelf", "-S", "-W", str(self.tmp / "launcher")], capture_output=True,
                                          text=True, check=True).stdout
                self.assertIn(".text", sections)
                self.assertNotIn(".symtab", sections)
                self.assertNotIn(".debug", sections)
                checksum = (self.tmp / "out1" / f"{name}.sha256").read_text()
                self.assertEqual(checksum, f"{sha256(tarball.read_bytes())}  {name}\n")
                self.assertIn(f"{label} {tarball} ({tarball.stat().st_size} bytes)\n"
                              f"sha256:  {sha256(tarball.read_bytes())} ({tarball}.sha256)\n", self.output)
        self.assertNotEqual(launchers[0], launchers[1])

    def test_second_build_elsewhere_later_is_byte_identical(self):
        time.sleep(1.1)  # a different second for anything that might stamp time
        other = copy_tree(self.config.source, self.tmp / "second-folder")
        result = package(other, ADDRESS, "--out", str(self.tmp / "out2"))
        self.assertEqual(result.returncode, 0, result.stderr)
        first, second = zip_entries(self.zip), zip_entries(self.tmp / "out2" / "launcher.zip")
        self.assertEqual(first["launcher.exe"], second["launcher.exe"])
        self.assertEqual(self.zip.read_bytes(), (self.tmp / "out2" / "launcher.zip").read_bytes())
        self.assertNotIn(str(self.tmp).encode(), first["launcher.exe"], "no build path in the exe")
        for name in ("launcher-linux.tar.gz", "launcher-linux-arm64.tar.gz"):
            tarballs = [self.tmp / out / name for out in ("out1", "out2")]
            self.assertEqual(tarballs[0].read_bytes(), tarballs[1].read_bytes(), name)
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
        self.assertEqual(sorted(archives), ["launcher-linux-arm64.tar.gz", "launcher-linux.tar.gz", "launcher.zip"])
        installed = roots.versions(self.root)
        cases = [("launcher.zip", zip_entries, "launcher.exe", "mingw-w64-x86-64-dev"),
                 ("launcher-linux.tar.gz", tar_entries, "launcher", "musl-dev"),
                 ("launcher-linux-arm64.tar.gz", tar_entries, "launcher", "musl-dev:arm64")]
        for name, entries, launcher, c_runtime in cases:
            with self.subTest(name):
                self.assertEqual(digest(archives[name]), sha256((out / name).read_bytes()))
                held = entries(out / name)
                contained = {file["fileName"]: file for file in related(archives[name]["SPDXID"], "CONTAINS")}
                self.assertEqual(sorted(contained), sorted(f"./{member}" for member in held))
                for member, content in held.items():
                    self.assertEqual(digest(contained[f"./{member}"]), sha256(content), member)
                linked = related(contained[f"./{launcher}"]["SPDXID"], "STATIC_LINK")
                # dpkg's name: another architecture's package with it, as its purl says.
                dpkg_names = {}
                for deb in linked:
                    arch = re.search(r"[?&]arch=([a-z0-9]+)", deb["externalRefs"][0]["referenceLocator"])[1]
                    dpkg_names[deb["name"] + ("" if arch in ("amd64", "all") else f":{arch}")] = deb
                self.assertIn(c_runtime, dpkg_names)
                for dpkg_name, deb in dpkg_names.items():
                    self.assertEqual(deb["versionInfo"], installed[dpkg_name], dpkg_name)
        # The build record names the document as it does the archives.
        record = (out / "launcher.buildinfo").read_text()
        self.assertIn(f"\n {sha256(path.read_bytes())} {path.stat().st_size} launcher.spdx.json\n", record)
        arm64 = out / "launcher-linux-arm64.tar.gz"
        self.assertIn(f"\n {sha256(arm64.read_bytes())} {arm64.stat().st_size} launcher-linux-arm64.tar.gz\n", record)

    def test_the_build_record_says_unsigned_with_our_icon_and_the_output_what_to_keep(self):
        record = self.tmp / "out1" / "launcher.buildinfo"
        self.assertEqual(signer_record(record), ("no", "", ""))
        self.assertEqual(field(record, "Icon"), "ours")
        root_file = field(record, "Build-Root-File-Sha256")
        self.assertRegex(root_file, r"^[0-9a-f]{64}$")
        # Last, in one line: the copy of the tree is no git checkout.
        self.assertEqual(self.output.splitlines()[-1],
                         f"keep:    the root file (scripts/build-root --export FILE, sha256 {root_file}), and this "
                         "tree: it is not a git checkout; with launcher.buildinfo they remake this release "
                         "(docs/operators.md)")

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
            # The record names the operator's icon, and the output asks to keep it.
            icon_sha = sha256((caller / icon).read_bytes())
            self.assertEqual(field(out / "launcher.buildinfo", "Icon"), f"sha256 {icon_sha}")
            self.assertIn(f", your icon {caller / icon} (sha256 {icon_sha}),", result.stdout.splitlines()[-1])
        self.assertEqual(zips[0], zips[1], "same icon, same package")
        exe = zip_entries(self.tmp / "icon-out0" / "launcher.zip")["launcher.exe"]
        theirs = exe_icons(exe, self.tmp)
        self.assertEqual([side for side, _ in theirs], [16, 24, 32, 48, 256])
        for side, image in theirs:
            with self.subTest(side=side):
                colours = pixels(image, self.tmp)
                self.assertEqual(colours[(0, 0)], "#FF0000FF")
                self.assertEqual(colours[(side - 1, side - 1)], "#0000FFFF")


if __name__ == "__main__":
    main()
