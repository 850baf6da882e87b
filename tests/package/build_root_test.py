#!/usr/bin/env python3
"""The build root over a release's life, in copies of the tree: a lock the
mirror no longer matches (the package is still made, and says so), the
root as a file that is exported, imported or tampered with. Minutes: it
exports the machine's root and packs twice.

Usage: build_root_test.py [SOURCE_DIR] [UNITTEST OPTIONS AND TESTS]
"""

import os
import shutil

from buildroot import lock as locks, root as roots, rootfile
from root_cases import ADDRESS, RealRoot, field, main, pin, real_root_file, run
from support.packaging import copy_tree, package


class ReleaseOnAnyDayTest(RealRoot):
    """Packages from copies of the tree: one whose lock the mirror no longer
    matches, one built in a root imported from the real root's file."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.file, cls.sha, cls.export_output = real_root_file(cls.config.source)
        # Last month's lock: a cmake that no mirror serves any more.
        cls.old = copy_tree(cls.config.source, cls.tmp / "old")
        pin(cls.old, {"cmake": "3.25.1-0.1"})
        cls.reference = package(cls.old, ADDRESS, "--out", str(cls.tmp / "old-out"))
        if cls.reference.returncode != 0:
            raise AssertionError(f"packaging failed:\n{cls.reference.stdout}\n{cls.reference.stderr}")

    def test_export_prints_the_files_sha256(self):
        self.assertIn(f"sha256: {self.sha}", self.export_output)

    def test_a_lock_the_mirror_no_longer_matches_still_packages_and_says_so(self):
        said = self.reference.stderr
        self.assertIn(f"cmake: toolchain.lock has 3.25.1-0.1, the root has {roots.versions(self.real)['cmake']}",
                      said)
        self.assertIn("The archives may therefore differ from those built with the lock's toolchain", said)
        self.assertIn("scripts/build-root --import FILE", said)
        buildinfo = self.tmp / "old-out" / "launcher.buildinfo"
        self.assertEqual(field(buildinfo, "Build-Root-Matches-Lock"), "no")
        self.assertIn("cmake: toolchain.lock has 3.25.1-0.1", field(buildinfo, "Build-Root-Differs"))

    def test_the_build_record_names_the_root_and_what_was_built(self):
        buildinfo = self.tmp / "old-out" / "launcher.buildinfo"
        installed = field(buildinfo, "Installed-Build-Depends")
        for name, version in roots.versions(self.real).items():
            self.assertIn(f"{name} (= {version})", installed)
        checksums = field(buildinfo, "Checksums-Sha256")
        for name in ("launcher.zip", "launcher-linux.tar.gz", "launcher-linux-arm64.tar.gz"):
            data = (self.tmp / "old-out" / name).read_bytes()
            self.assertIn(f"{rootfile.hashlib.sha256(data).hexdigest()} {len(data)} {name}", checksums)
        self.assertRegex(checksums, r"\n[0-9a-f]{64} \d+ launcher.exe\n[0-9a-f]{64} \d+ launcher$")
        self.assertEqual(field(buildinfo, "Snapshot"), locks.read(self.old / "toolchain.lock").snapshot)
        self.assertNotRegex(buildinfo.read_text(), r"20\d\d-\d\d-\d\d|\d\d:\d\d:\d\d", "no wall-clock time")

    def test_an_imported_root_makes_the_same_archives(self):
        tree = copy_tree(self.config.source, self.tmp / "imported")
        pin(tree, roots.versions(self.real, list(self.lock.pins)), root_sha256=self.sha)
        empty = self.tmp / "imported-roots"
        imported = run(tree, "build-root", "--import", str(self.file), LAUNCHER_ROOTS=str(empty))
        self.assertEqual(imported.returncode, 0, imported.stderr)
        result = package(tree, ADDRESS, "--out", str(self.tmp / "imported-out"), env={"LAUNCHER_ROOTS": str(empty)})
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("making", result.stderr, "the imported root is used as it is")
        for name in ("launcher.zip", "launcher-linux.tar.gz", "launcher-linux-arm64.tar.gz"):
            self.assertEqual((self.tmp / "imported-out" / name).read_bytes(),
                             (self.tmp / "old-out" / name).read_bytes(), name)
        buildinfo = self.tmp / "imported-out" / "launcher.buildinfo"
        self.assertEqual(field(buildinfo, "Build-Root-Origin"), f"file sha256 {self.sha}")
        self.assertEqual(field(buildinfo, "Build-Root-Matches-Lock"), "yes")

    def test_a_tampered_root_file_is_refused_and_the_root_kept(self):
        tree = copy_tree(self.config.source, self.tmp / "tampered")
        pin(tree, {}, root_sha256=self.sha)
        tampered = self.tmp / "tampered.tar.gz"
        shutil.copyfile(self.file, tampered)
        with open(tampered, "r+b") as file:
            file.seek(tampered.stat().st_size // 2)
            byte = file.read(1)
            file.seek(-1, os.SEEK_CUR)
            file.write(bytes([byte[0] ^ 1]))
        kept = self.tmp / "kept-roots" / self.real.name
        kept.mkdir(parents=True)
        (kept / roots.MARKER).write_text("Origin: mirror http://example\n")
        result = run(tree, "build-root", "--import", str(tampered), LAUNCHER_ROOTS=str(kept.parent))
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn(f"its sha256 is {rootfile.sha256(tampered)}, the lock's is {self.sha}", result.stderr)
        self.assertEqual(sorted(path.name for path in kept.parent.iterdir()), [self.real.name])
        self.assertEqual((kept / roots.MARKER).read_text(), "Origin: mirror http://example\n")


if __name__ == "__main__":
    main()
