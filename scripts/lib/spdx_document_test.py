#!/usr/bin/env python3
"""Checks spdx_document.py on small archives and a fake root: an SPDX 2.3
document whose every reference resolves, whose checksums are the files',
whose package versions are the root's, that ties each launcher to what it
links and spells out the licences that code is under, the files' types, the
same bytes from the same input, and plain refusals.

Usage: spdx_document_test.py
"""

import contextlib
import hashlib
import io
import json
import re
import subprocess
import sys
import unittest
from pathlib import Path

import reproducible_tar
import reproducible_zip
import spdx_document
import third_party
from support.scratch import test_folder
from third_party_test import VERSIONS, fake_root

# What each archive's launcher links, by dpkg's names: an arm64 package is
# named in the document as Debian names it, with its architecture in its purl.
LINKED = {"launcher.zip": {"mingw-w64-x86-64-dev", "gcc-mingw-w64-x86-64-win32", "g++-mingw-w64-x86-64-win32"},
          "launcher-linux.tar.gz": {"musl-dev", "libgcc-12-dev", "libstdc++-12-dev"},
          "launcher-linux-arm64.tar.gz": {"musl-dev:arm64", "libgcc-12-dev-arm64-cross",
                                          "libstdc++-12-dev-arm64-cross"}}
# Where each archive's files are made, and its launcher.
PACKED = {"launcher.zip": ("windows", "launcher.exe"), "launcher-linux.tar.gz": ("linux", "launcher"),
          "launcher-linux-arm64.tar.gz": ("linux-arm64", "launcher")}


class SpdxDocumentTest(unittest.TestCase):
    def setUp(self):
        self.tmp = test_folder(self, "spdx")
        self.root = fake_root(self.tmp / "root")
        self.zip, self.tarball, self.arm64 = self.archives("http://192.0.2.7\n")

    def archives(self, address: str, folder: str = "work", exe: bytes = b"MZ a small exe") -> tuple[Path, ...]:
        """launcher.zip, launcher-linux.tar.gz and launcher-linux-arm64.tar.gz
        as the package packs them."""
        work = self.tmp / folder
        contents = {"launcher.zip": exe, "launcher-linux.tar.gz": b"\x7fELF elf",
                    "launcher-linux-arm64.tar.gz": b"\x7fELF aarch64 elf"}
        for archive, (system, launcher) in PACKED.items():
            (work / system).mkdir(parents=True)
            (work / system / launcher).write_bytes(contents[archive])
            (work / system / "server_address.txt").write_text(address)
            third_party.write(self.root, archive, work / system / "LICENSES.txt")
            names = [str(work / system / name) for name in (launcher, "server_address.txt", "LICENSES.txt")]
            (reproducible_zip if archive.endswith(".zip") else reproducible_tar).main(str(work / archive), names)
        return tuple(work / archive for archive in PACKED)

    def write(self, *archives: Path, out: Path | None = None) -> tuple[int, str, Path]:
        out = out or self.tmp / "launcher.spdx.json"
        said = io.StringIO()
        with contextlib.redirect_stderr(said):
            status = spdx_document.main([str(out), "Game 1.5", "2.0.1", *map(str, archives)], self.root)
        return status, said.getvalue(), out

    def test_every_reference_resolves_and_each_launcher_links_its_packages(self):
        status, said, out = self.write(self.zip, self.tarball, self.arm64)
        self.assertEqual((status, said), (0, ""))
        document = json.loads(out.read_text())
        for field in ("spdxVersion", "dataLicense", "SPDXID", "name", "documentNamespace", "creationInfo"):
            self.assertIn(field, document)
        self.assertEqual((document["spdxVersion"], document["dataLicense"], document["SPDXID"]),
                         ("SPDX-2.3", "CC0-1.0", "SPDXRef-DOCUMENT"))
        self.assertRegex(document["documentNamespace"], r"^https://\S+$")
        self.assertRegex(document["creationInfo"]["created"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertTrue(document["creationInfo"]["creators"])
        elements = {element["SPDXID"]: element for element in document["packages"] + document["files"]}
        self.assertEqual(len(elements), len(document["packages"]) + len(document["files"]), "ids are unique")
        self.assertTrue(all(re.fullmatch(r"SPDXRef-[A-Za-z0-9.-]+", key) for key in elements))
        self.assertTrue(all("downloadLocation" in package for package in document["packages"]))
        related = {}
        for relation in document["relationships"]:
            self.assertIn(relation["spdxElementId"], {"SPDXRef-DOCUMENT", *elements})
            self.assertIn(relation["relatedSpdxElement"], elements)
            related.setdefault((relation["spdxElementId"], relation["relationshipType"]), set()).add(
                relation["relatedSpdxElement"])

        def names(element: str, kind: str) -> set[str]:
            return {elements[key].get("name") or elements[key]["fileName"] for key in related.get((element, kind), ())}

        self.assertEqual(names("SPDXRef-DOCUMENT", "DESCRIBES"), set(PACKED))
        archives = {elements[key]["name"]: key for key in related[("SPDXRef-DOCUMENT", "DESCRIBES")]}
        for path in (self.zip, self.tarball, self.arm64):
            system, launcher = PACKED[path.name]
            with self.subTest(path.name):
                archive = elements[archives[path.name]]
                sha256 = hashlib.sha256(path.read_bytes()).hexdigest()
                self.assertEqual(archive["checksums"], [{"algorithm": "SHA256", "checksumValue": sha256}])
                self.assertEqual(names(archive["SPDXID"], "CONTAINS"),
                                 {f"./{launcher}", "./server_address.txt", "./LICENSES.txt"})
                contained = [elements[key] for key in related[(archive["SPDXID"], "CONTAINS")]]
                member_sha1s, packed = [], path.parent / system
                for file in contained:
                    content = (packed / file["fileName"]).read_bytes()
                    member_sha1s.append(hashlib.sha1(content).hexdigest())
                    self.assertEqual({item["algorithm"]: item["checksumValue"] for item in file["checksums"]},
                                     {"SHA1": member_sha1s[-1], "SHA256": hashlib.sha256(content).hexdigest()})
                # SPDX's verification code: the SHA1 of the files' SHA1s, sorted and joined.
                self.assertEqual(archive["packageVerificationCode"]["packageVerificationCodeValue"],
                                 hashlib.sha1("".join(sorted(member_sha1s)).encode()).hexdigest())
                binary = next(file for file in contained if file["fileName"] == f"./{launcher}")
                # Which players each is for: the two Linux ones told apart by machine.
                players = {"windows": "Windows players", "linux": "Linux players",
                           "linux-arm64": "Linux players on aarch64"}[system]
                self.assertEqual(archive["summary"], f"Game 1.5 for {players}")
                self.assertEqual(binary["comment"], "Game 1.5's launcher for " + players.replace(" players", ""))
                linked = {spdx_document.element_id("Package", name): name for name in LINKED[path.name]}
                self.assertEqual(related[(binary["SPDXID"], "STATIC_LINK")], set(linked))
                for key, dpkg_name in linked.items():
                    package = elements[key]
                    self.assertEqual(package["name"], dpkg_name.split(":")[0])
                    version, arch, source, source_version = VERSIONS[dpkg_name]
                    self.assertEqual(package["versionInfo"], version)
                    # The snapshot archive keeps a package under its source's name and version.
                    self.assertEqual(package["downloadLocation"], f"https://snapshot.debian.org/package/{source}/"
                                                                  f"{source_version.replace(':', '%3A')}/")
                    purl = package["externalRefs"][0]
                    self.assertEqual((purl["referenceCategory"], purl["referenceType"]), ("PACKAGE-MANAGER", "purl"))
                    self.assertEqual(purl["referenceLocator"],
                                     f"pkg:deb/debian/{package['name'].replace('+', '%2B')}@"
                                     f"{version.replace('+', '%2B')}?arch={arch}&distro=bookworm")
        declared = {info["licenseId"] for info in document["hasExtractedLicensingInfos"]}
        for package in document["packages"]:
            for ref in re.findall(r"LicenseRef-[A-Za-z0-9.-]+", package["licenseDeclared"]):
                self.assertIn(ref, declared, package["name"])

    def test_each_launchers_document_spells_out_the_licences_its_runtime_is_under(self):
        # launcher.exe holds MinGW-w64's number conversions (gdtoa), under
        # Lucent's notice; the Linux launcher holds none of that code.
        for archive, mingw, spelt_out in ((self.zip, {"LicenseRef-gdtoa", "LicenseRef-public-domain"},
                                           {"LicenseRef-gdtoa", "LicenseRef-public-domain"}),
                                          (self.tarball, set(), {"LicenseRef-public-domain"})):
            with self.subTest(archive.name):
                status, said, out = self.write(archive)
                self.assertEqual((status, said), (0, ""))
                document = json.loads(out.read_text())
                declared = {package["name"]: set(re.findall(r"LicenseRef-[A-Za-z0-9.-]+", package["licenseDeclared"]))
                            for package in document["packages"]}
                self.assertEqual(declared.get("mingw-w64-x86-64-dev", set()), mingw)
                extracted = {info["licenseId"]: info["extractedText"]
                             for info in document["hasExtractedLicensingInfos"]}
                self.assertEqual(set(extracted), spelt_out)
                self.assertTrue(all(set(info) == {"licenseId", "name", "extractedText", "comment"} and info["comment"]
                                    for info in document["hasExtractedLicensingInfos"]), "SPDX's fields, each said")
                if "LicenseRef-gdtoa" in extracted:
                    self.assertIn("name of Lucent or any of its entities", extracted["LicenseRef-gdtoa"])

    def test_each_launcher_is_a_binary_application_and_the_rest_text(self):
        status, _, out = self.write(self.zip, self.tarball)
        self.assertEqual(status, 0)
        types = sorted((file["fileName"], file["fileTypes"]) for file in json.loads(out.read_text())["files"])
        self.assertEqual(types, [("./LICENSES.txt", ["TEXT"])] * 2 + [("./launcher", ["BINARY", "APPLICATION"]),
                                                                      ("./launcher.exe", ["BINARY", "APPLICATION"])]
                         + [("./server_address.txt", ["TEXT"])] * 2)

    def test_the_packages_release_is_read_from_either_os_release(self):
        # /etc/os-release is most often a link to /usr/lib's, and a root may hold only that one.
        (self.root / "etc/os-release").unlink()
        for place, distro in (("usr/lib/os-release", "&distro=bookworm"), (None, "")):
            with self.subTest(place=place):
                if place:
                    (self.root / place).parent.mkdir(parents=True)
                    (self.root / place).write_text('ID=debian\nVERSION_CODENAME="bookworm"\n')
                else:
                    (self.root / "usr/lib/os-release").unlink()
                status, _, out = self.write(self.zip)
                self.assertEqual(status, 0)
                purls = {package["externalRefs"][0]["referenceLocator"] for package in json.loads(out.read_text())
                         ["packages"] if "externalRefs" in package}
                self.assertEqual(len(purls), len(LINKED["launcher.zip"]))
                self.assertTrue(all(purl.endswith("?arch=all" + distro) or purl.endswith("?arch=amd64" + distro)
                                    for purl in purls), purls)

    def test_a_short_command_line_is_a_usage_error(self):
        for args in ([], ["out.json", "Game", "1.0"]):
            with self.subTest(args=args):
                said = io.StringIO()
                with contextlib.redirect_stderr(said), self.assertRaises(SystemExit) as exit:
                    spdx_document.main(args, self.root)
                self.assertEqual(exit.exception.code, 2)
                self.assertIn("\nUsage: spdx_document.py OUT PRODUCT VERSION ARCHIVE...\n", said.getvalue())
                self.assertTrue(said.getvalue().endswith("Try 'spdx_document.py --help'.\n"), said.getvalue())

    def test_the_same_archives_give_the_same_bytes_and_others_another_name(self):
        first = self.write(self.zip, self.tarball)[2].read_bytes()
        again = self.write(self.zip, self.tarball, out=self.tmp / "again.json")[2].read_bytes()
        self.assertEqual(first, again)
        self.assertEqual(first.decode(), json.dumps(json.loads(first), indent=2, sort_keys=True) + "\n")
        other = self.write(*self.archives("http://192.0.2.8\n", "other"), out=self.tmp / "other.json")[2]
        documents = [json.loads(first), json.loads(other.read_text())]
        self.assertNotEqual(documents[0]["documentNamespace"], documents[1]["documentNamespace"])
        # Dated with the archives' fixed date: a build tomorrow says the same.
        self.assertEqual({document["creationInfo"]["created"] for document in documents}, {"1980-01-01T00:00:00Z"})

    def test_what_cannot_be_described_is_named_without_a_traceback(self):
        stray = self.tmp / "stray" / "launcher.zip"
        stray.parent.mkdir()
        reproducible_zip.main(str(stray), [str(self.tmp / "work" / "windows" / "server_address.txt")])
        broken = self.tmp / "broken" / "launcher-linux.tar.gz"
        broken.parent.mkdir()
        broken.write_bytes(self.tarball.read_bytes()[:40])
        cut = self.tmp / "cut" / "launcher.zip"
        cut.parent.mkdir()
        cut.write_bytes(self.zip.read_bytes()[:60])
        cases = [([stray, self.tarball], "launcher.zip holds no launcher.exe"),
                 ([self.zip, self.tmp / "launcher.7z"], "launcher.7z is not one of the package's archives"),
                 ([self.zip, broken], f"cannot read {broken}"),
                 ([cut, self.tarball], f"cannot read {cut}"),
                 ([self.zip, self.tmp / "nowhere" / "launcher-linux.tar.gz"], "cannot read"),
                 ([self.zip], "the build root has no gcc-mingw-w64-x86-64-win32 installed")]
        for archives, said in cases:
            with self.subTest(said):
                if "installed" in said:
                    self.root = fake_root(self.tmp / "bare", removed=("gcc-mingw-w64-x86-64-win32",))
                out = self.tmp / "refused.json"
                status, stderr, _ = self.write(*archives, out=out)
                self.assertEqual(status, 1)
                self.assertTrue(stderr.startswith(f"spdx_document.py: {said}"), stderr)
                self.assertFalse(out.exists())

    # SPDX 2.3's fields of a package and of a file, as its JSON schema names
    # them: a reader skips a field it does not know, so a misspelt one is lost.
    PACKAGE_FIELDS = {"SPDXID", "name", "versionInfo", "packageFileName", "supplier", "originator",
                      "downloadLocation", "filesAnalyzed", "packageVerificationCode", "checksums", "homepage",
                      "sourceInfo", "licenseConcluded", "licenseInfoFromFiles", "licenseDeclared", "licenseComments",
                      "copyrightText", "summary", "description", "comment", "externalRefs", "attributionTexts",
                      "primaryPackagePurpose", "releaseDate", "builtDate", "validUntilDate", "hasFiles"}
    FILE_FIELDS = {"SPDXID", "fileName", "fileTypes", "checksums", "licenseConcluded", "licenseInfoInFiles",
                   "licenseComments", "copyrightText", "comment", "noticeText", "fileContributors",
                   "attributionTexts"}
    PURPOSES = {"APPLICATION", "FRAMEWORK", "LIBRARY", "CONTAINER", "OPERATING-SYSTEM", "DEVICE", "FIRMWARE",
                "SOURCE", "ARCHIVE", "FILE", "INSTALL", "OTHER"}
    # The identifiers of SPDX's licence and exception lists that these runtimes are under.
    LISTED = {"GPL-3.0-or-later", "GCC-exception-3.1", "MIT", "BSD-2-Clause", "BSD-3-Clause", "ISC", "SunPro",
              "ZPL-2.1"}

    def test_every_field_is_spdxs_own_and_holds_one_of_its_values(self):
        status, _, out = self.write(self.zip, self.tarball)
        self.assertEqual(status, 0)
        document = json.loads(out.read_text())
        described = {relation["relatedSpdxElement"] for relation in document["relationships"]
                     if relation["relationshipType"] == "DESCRIBES"}
        for package in document["packages"]:
            with self.subTest(package["name"]):
                self.assertLessEqual(set(package), self.PACKAGE_FIELDS)
                archive = package["SPDXID"] in described
                self.assertEqual(package["primaryPackagePurpose"], "ARCHIVE" if archive else "LIBRARY")
                # Files analysed are listed and covered by a verification code;
                # Debian's packages' files are not.
                self.assertIs(package["filesAnalyzed"], archive)
                self.assertEqual("packageVerificationCode" in package, archive)
                for field in ("licenseConcluded", "licenseDeclared"):
                    words = set(package[field].replace("(", " ").replace(")", " ").split()) - {"AND", "OR", "WITH"}
                    if archive:
                        self.assertEqual(words, {"NOASSERTION"}, field)
                    else:
                        self.assertTrue(all(word in self.LISTED or word.startswith("LicenseRef-") for word in words),
                                        (field, words))
                self.assertIn(package["copyrightText"], {"NOASSERTION", "NONE"})
                self.assertTrue(package["summary"] and package["versionInfo"])
                if not archive:
                    self.assertEqual(package["supplier"], "Organization: Debian")
                    self.assertEqual(package["licenseConcluded"], package["licenseDeclared"])
                    self.assertIn(f"source package {VERSIONS[package['name']][2]} ", package["sourceInfo"])
        for file in document["files"]:
            with self.subTest(file["fileName"]):
                self.assertLessEqual(set(file), self.FILE_FIELDS)
                self.assertEqual((file["licenseConcluded"], file["copyrightText"]), ("NOASSERTION", "NOASSERTION"))
        self.assertLessEqual({package["primaryPackagePurpose"] for package in document["packages"]}, self.PURPOSES)
        self.assertEqual(set(document["creationInfo"]), {"created", "creators", "comment"})

    def test_the_document_and_its_archives_carry_the_product_its_version_and_each_system(self):
        status, _, out = self.write(self.zip, self.tarball)
        self.assertEqual(status, 0)
        document = json.loads(out.read_text())
        self.assertEqual(document["name"], "Game 1.5 2.0.1")
        self.assertIn("/Game-1.5-2.0.1-", document["documentNamespace"])
        archives = {package["name"]: package for package in document["packages"] if "packageFileName" in package}
        launchers = {file["fileName"]: file for file in document["files"] if "comment" in file}
        self.assertEqual(set(launchers), {"./launcher.exe", "./launcher"}, "only the launchers are described")
        for name, launcher, system in (("launcher.zip", "./launcher.exe", "Windows"),
                                       ("launcher-linux.tar.gz", "./launcher", "Linux")):
            with self.subTest(name):
                self.assertEqual((archives[name]["packageFileName"], archives[name]["versionInfo"]), (name, "2.0.1"))
                self.assertIn(f" {system} ", archives[name]["summary"])
                self.assertIn("Game 1.5", archives[name]["summary"])
                self.assertTrue(launchers[launcher]["comment"].endswith(f" {system}"), launchers[launcher])

    def test_a_file_that_cannot_be_read_is_refused_with_the_systems_reason(self):
        nowhere = self.tmp / "nowhere" / "launcher-linux.tar.gz"
        status, said, _ = self.write(self.zip, nowhere)
        self.assertEqual((status, said), (1, f"spdx_document.py: cannot read {nowhere}: No such file or directory\n"))

    def test_the_script_refuses_as_its_command_line_says(self):
        script = Path(spdx_document.__file__)
        for args, status, said in ((["out.json", "Game", "1.0"], 2, "spdx_document.py OUT PRODUCT VERSION ARCHIVE..."),
                                   ([str(self.tmp / "out.json"), "Game", "1.0", "launcher.7z"], 1,
                                    "spdx_document.py: launcher.7z is not one of the package's archives")):
            with self.subTest(args=args):
                done = subprocess.run([sys.executable, str(script), *args], capture_output=True, text=True,
                                      timeout=60)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(said, done.stderr)
                self.assertNotIn("Traceback", done.stderr)
                self.assertFalse((self.tmp / "out.json").exists())


if __name__ == "__main__":
    unittest.main()
