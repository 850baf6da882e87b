#!/usr/bin/env python3
"""A root made from a stand-in of Debian's snapshot archive on 127.0.0.1
that passes requests on to the live mirror: the lock's exact versions, a
version the archive lacks not taken for another, and the same root file
as the machine's root when their versions agree. Minutes: it makes a root.

Usage: build_root_snapshot_test.py [SOURCE_DIR] [UNITTEST OPTIONS AND TESTS]
"""

import unittest

from buildroot import lock as locks, root as roots, rootfile
from root_cases import RealRoot, main, pin, real_root_file, run
from support.packaging import copy_tree
from support.snapshot import stand_in


class SnapshotTest(RealRoot):
    """A root made from a stand-in of Debian's snapshot archive on
    127.0.0.1 that passes requests on to the live mirror."""

    MOMENT = "20261201T000000Z"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tree = copy_tree(cls.config.source, cls.tmp / "tree")
        # The real root's versions: what the mirror serves today, unless
        # Debian has published since the root was made.
        pin(cls.tree, roots.versions(cls.real, list(cls.lock.pins)), snapshot=cls.MOMENT)
        cls.roots = cls.tmp / "roots"
        server = stand_in()
        try:
            cls.made = run(cls.tree, "build-root", LAUNCHER_ROOTS=str(cls.roots), LAUNCHER_SNAPSHOT=server.address)
        finally:
            server.close()
        cls.asked = server.asked
        if cls.made.returncode != 0:
            raise AssertionError(f"making the root failed:\n{cls.made.stdout}\n{cls.made.stderr}")
        cls.root = cls.roots / cls.real.name
        if "did not give the lock's versions" in cls.made.stderr:
            raise unittest.SkipTest("the mirror behind the stand-in no longer serves the build root's versions")

    def test_the_root_comes_from_the_archive_at_the_locks_moment_with_its_versions(self):
        self.assertIn(f"/archive/debian/{self.MOMENT}/dists/bookworm/InRelease", self.asked)
        self.assertIn(f"/archive/debian-security/{self.MOMENT}/dists/bookworm-security/InRelease", self.asked)
        self.assertTrue(all(path.startswith(("/archive/debian/", "/archive/debian-security/"))
                            for path in self.asked))
        self.assertTrue(roots.marker_field(self.root, "Origin").startswith("snapshot http://127.0.0.1:"))
        lock = locks.read(self.tree / "toolchain.lock")
        self.assertEqual(roots.versions(self.root, list(lock.pins)), lock.pins)
        self.assertEqual(roots.drift(lock, self.root), [])

    def test_a_version_the_archive_lacks_is_not_taken_for_another(self):
        tree = copy_tree(self.config.source, self.tmp / "lacking")
        pin(tree, {"cmake": "3.25.1-0.1"}, snapshot=self.MOMENT)
        server = stand_in()
        try:
            # No mirror to fall back on: the run ends where the archive failed.
            made = run(tree, "build-root", LAUNCHER_ROOTS=str(self.tmp / "lacking-roots"),
                       LAUNCHER_SNAPSHOT=server.address, LAUNCHER_MIRROR="http://127.0.0.1:9/debian")
        finally:
            server.close()
        self.assertEqual(made.returncode, 1, made.stdout + made.stderr)
        self.assertIn("cmake=3.25.1-0.1", made.stderr)
        self.assertIn("the snapshot archive did not give the lock's versions", made.stderr)
        self.assertFalse((self.tmp / "lacking-roots" / self.real.name).exists())

    def test_the_same_versions_give_the_same_root_file(self):
        differ = {name: version for name, version in roots.versions(self.root).items()
                  if roots.versions(self.real).get(name) != version}
        if differ:
            self.skipTest(f"Debian published since the build root was made: {differ}")
        file = self.tmp / "snapshot.tar.gz"
        result = run(self.tree, "build-root", "--export", str(file), LAUNCHER_ROOTS=str(self.roots),
                     LAUNCHER_SNAPSHOT="")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(rootfile.sha256(file), real_root_file(self.config.source)[1])


if __name__ == "__main__":
    main()
