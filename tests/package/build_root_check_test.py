#!/usr/bin/env python3
"""The checks that decide whether a root may be used, on a linked copy of
the machine's build root, so that nothing is downloaded or made: a whole
root passes, a half-made or damaged one does not, and each difference
from the lock is named. About ten seconds.

Usage: build_root_check_test.py [SOURCE_DIR] [UNITTEST OPTIONS AND TESTS]
"""

import shutil
import subprocess
import unittest
from pathlib import Path

from buildroot import lock as locks, root as roots
from root_cases import RealRoot, main
from support.processes import QUIET


class RootCheckTest(RealRoot):
    """The checks that decide whether a root may be used, on a linked copy
    of the real one, so that nothing is downloaded or made."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Hard links: seconds, no space; a file is damaged by replacing it,
        # which leaves the real root's own link alone.
        cls.root = cls.tmp / cls.real.name
        if subprocess.run(["cp", "-al", str(cls.real), str(cls.root)], **QUIET).returncode != 0:
            raise unittest.SkipTest("the build root cannot be linked from the test's folder")

    def intact(self) -> bool:
        return roots.intact(self.root, self.lock.packages)

    def replace(self, path: Path, content: bytes) -> bytes:
        original = path.read_bytes()
        path.unlink()
        path.write_bytes(content)
        return original

    def test_a_whole_root_passes_and_a_half_made_or_damaged_one_does_not(self):
        self.assertTrue(self.intact())
        marker = self.root / roots.MARKER
        text = self.replace(marker, b"")
        marker.unlink()
        try:
            self.assertFalse(self.intact(), "a root whose making never finished")
        finally:
            marker.write_bytes(text)
        compiler = (self.root / "usr" / "bin" / "x86_64-w64-mingw32-g++-win32").resolve()
        original = self.replace(compiler, b"")
        compiler.write_bytes(original[:-1] + bytes([original[-1] ^ 1]))
        try:
            self.assertFalse(self.intact(), "a root with one toolchain file changed")
        finally:
            self.replace(compiler, original)
            compiler.chmod(0o755)
        self.assertTrue(self.intact())

    def test_a_root_without_documentation_is_whole(self):
        # As an imported root is: its file leaves documentation out.
        shutil.rmtree(self.root / "usr" / "share" / "doc" / "cmake")
        self.assertTrue(self.intact())

    def test_every_difference_from_the_lock_is_named_down_to_the_debian_revision(self):
        have = roots.versions(self.root, ["cmake", "python3.11"])
        lock = locks.Lock(Path("toolchain.lock"), pins={"cmake": have["cmake"] + "+deb12u1",
                                                        "python3.11": have["python3.11"],
                                                        "not-installed": "1.0-1"})
        self.assertEqual(roots.drift(lock, self.root), [
            f"cmake: toolchain.lock has {have['cmake']}+deb12u1, the root has {have['cmake']}",
            "not-installed: toolchain.lock has 1.0-1, the root has nothing"])


if __name__ == "__main__":
    main()
