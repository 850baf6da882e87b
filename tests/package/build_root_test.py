#!/usr/bin/env python3
"""The build root over a release's life, in copies of the tree: a lock the
mirror no longer matches (the package is still made, and says so), the
root as a file that is exported, imported or tampered with. Minutes: it
exports the machine's root and packs twice.

Usage: build_root_test.py [SOURCE_DIR] [UNITTEST OPTIONS AND TESTS]
"""

import os
import re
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

    def test_moving_the_lock_on_names_the_roots_own_file(self):
        tree = copy_tree(self.config.source, self.tmp / "moving-on")
        pin(tree, {name: "0-old" for name in self.lock.pins}, root_sha256="0" * 64)
        moved = run(tree, "build-root", "--write-lock")
        self.assertEqual(moved.returncode, 0, moved.stdout + moved.stderr)
        self.assertIn("toolchain.lock now holds the build root's versions and its root file's sha256", moved.stdout)
        lock = locks.read(tree / "toolchain.lock")
        self.assertEqual((lock.pins, lock.root_sha256), (roots.versions(self.real, list(self.lock.pins)), self.sha))

    def test_a_lock_the_mirror_no_longer_matches_still_packages_and_says_so(self):
        said = self.reference.stderr
        self.assertIn(f"cmake: toolchain.lock has 3.25.1-0.1, the root has {roots.versions(self.real)['cmake']}",
                      said)
        self.assertIn("The archives may therefore differ from those built with the lock's toolchain", said)
        self.assertIn("scripts/build-root --import FILE", said)
        buildinfo = self.tmp / "old-out" / "launcher.buildinfo"
        self.assertEqual(field(buildinfo, "Build-Root-Versions-Match-Lock"), "no")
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
        self.assertEqual(field(buildinfo, "Build-Root-Versions-Match-Lock"), "yes")
        self.assertEqual(field(buildinfo, "Build-Root-File-Matches-Lock"), "yes")

    def test_a_kept_root_file_remakes_its_release_after_debian_has_moved_on(self):
        """As an operator would: package, keep the root file the output asks
        for; later, in a fresh copy of the same tree on a machine whose root
        has moved on, import that file with the release's record and package
        again: the same bytes. The lock names another day's root file
        throughout, as a lock does once Debian has published."""
        versions = roots.versions(self.real, list(self.lock.pins))
        release = copy_tree(self.config.source, self.tmp / "release")
        pin(release, versions, root_sha256="0" * 64)
        made = package(release, ADDRESS, "--out", str(self.tmp / "release-out"))
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        record = self.tmp / "release-out" / "launcher.buildinfo"
        # The sha256 kept with the machine's root is its export's.
        self.assertEqual(field(record, "Build-Root-File-Sha256"), self.sha)
        self.assertEqual(field(record, "Build-Root-Versions-Match-Lock"), "yes")
        self.assertEqual(field(record, "Build-Root-File-Matches-Lock"), "no")
        self.assertNotIn("note:", made.stderr, "the package names the root file in its record and last line")
        # scripts/build-root says what it means that the root is not the lock's file.
        said = run(release, "build-root").stderr
        self.assertIn(f"the build root is not the root file toolchain.lock names: this root's file has sha256 "
                      f"{self.sha}, the lock's {'0' * 64}. Its pinned versions are the lock's", said)
        self.assertIn(f"keep:    the root file (scripts/build-root --export FILE, sha256 {self.sha})",
                      made.stdout.splitlines()[-1])

        # Later: the machine's root has a newer version of a package that is not pinned.
        later = copy_tree(self.config.source, self.tmp / "later")
        pin(later, versions, root_sha256="0" * 64)
        moved_roots = self.tmp / "moved-roots"
        self.move_on(moved_roots)
        moved = moved_roots / self.real.name
        self.assertNotEqual(roots.versions(moved, ["imagemagick"]), roots.versions(self.real, ["imagemagick"]))
        refused = run(later, "build-root", "--import", str(self.file), LAUNCHER_ROOTS=str(moved_roots))
        self.assertEqual(refused.returncode, 1, refused.stdout + refused.stderr)
        self.assertIn(f"its sha256 is {self.sha}, the lock's is {'0' * 64}", refused.stderr)
        self.assertIn("--import FILE --release ITS.buildinfo", refused.stderr)
        imported = run(later, "build-root", "--import", str(self.file), "--release", str(record),
                       LAUNCHER_ROOTS=str(moved_roots))
        self.assertEqual(imported.returncode, 0, imported.stdout + imported.stderr)
        self.assertEqual(roots.versions(moved), roots.versions(self.real), "the kept root is back")
        remade = package(later, ADDRESS, "--out", str(self.tmp / "later-out"), env={"LAUNCHER_ROOTS": str(moved_roots)})
        self.assertEqual(remade.returncode, 0, remade.stdout + remade.stderr)
        self.assertNotIn("taking the sha256", remade.stderr, "an imported root knows its file's sha256")
        for name in ("launcher.zip", "launcher-linux.tar.gz", "launcher.spdx.json"):
            self.assertEqual((self.tmp / "later-out" / name).read_bytes(),
                             (self.tmp / "release-out" / name).read_bytes(), name)
        self.assertEqual(field(self.tmp / "later-out" / "launcher.buildinfo", "Build-Root-File-Sha256"), self.sha)

    def move_on(self, moved_roots):
        """In `moved_roots`, the machine's root as it would be after Debian
        updated imagemagick, which decides no byte of the archives: its
        version in dpkg's list and one of its files changed."""
        tree = copy_tree(self.config.source, self.tmp / "mover")
        pin(tree, {}, root_sha256=self.sha)
        made = run(tree, "build-root", "--import", str(self.file), LAUNCHER_ROOTS=str(moved_roots))
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        moved = moved_roots / self.real.name
        status = self.tmp / "moved-status"
        status.write_text(re.sub(r"(Package: imagemagick\n(?:.+\n)*?Version: )(\S+)", r"\g<1>\g<2>+moved",
                                 (moved / "var/lib/dpkg/status").read_text()))
        # The root is root's, as an imported one is.
        roots.privileged(["sh", "-c", 'cp "$1" "$2/var/lib/dpkg/status" && printf x >> "$2/usr/bin/convert-im6.q16"',
                          "sh", status, moved], check=True)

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
