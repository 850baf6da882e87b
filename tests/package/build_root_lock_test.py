#!/usr/bin/env python3
"""toolchain.lock read and moved on: every pin or some, what it says kept,
unreadable locks refused naming the line, and the project's own lock. In
seconds, on small files.

Usage: build_root_lock_test.py [SOURCE_DIR] [UNITTEST OPTIONS AND TESTS]
"""

import re
import unittest

from buildroot import lock as locks
from root_cases import LOCK, main
from support.packaging import Checkout
from support.scratch import test_folder


class LockTest(unittest.TestCase):
    config: Checkout  # the command line's, set by run_suite

    def setUp(self):
        self.path = test_folder(self, "lock") / "toolchain.lock"

    def test_moving_on_changes_every_pin_and_keeps_what_it_says(self):
        self.path.write_text(LOCK.format(sha="0" * 64))
        moved = {"python3.11": "3.11.2-6+deb12u10", "libstdc++-12-dev": "12.2.0-14+deb12u2",
                 "zlib1g": "1:1.2.13.dfsg-1+deb12u2"}
        locks.rewrite(self.path, moved, "20261217T120000Z", "a" * 64)
        lock = locks.read(self.path)
        self.assertEqual(lock.pins, moved)
        self.assertEqual((lock.snapshot, lock.root_sha256, lock.also), ("20261217T120000Z", "a" * 64, ["g++", "make"]))
        self.assertEqual(lock.reasons["zlib1g"], "compresses them")
        self.assertIn("# a comment that stays\n", self.path.read_text())

    def test_moving_on_some_pins_leaves_the_others_as_they_were(self):
        # As a lock is set by hand to a version the mirror no longer serves.
        for moved in ({"zlib1g": "1:1.2.13.dfsg-1+deb12u2"}, {}):
            with self.subTest(moved=moved):
                self.path.write_text(LOCK.format(sha="0" * 64))
                before = locks.read(self.path)
                locks.rewrite(self.path, moved, None, "a" * 64)
                lock = locks.read(self.path)
                self.assertEqual(lock.pins, {**before.pins, **moved})
                self.assertEqual((lock.snapshot, lock.root_sha256), (before.snapshot, "a" * 64))
                self.assertEqual(lock.reasons, before.reasons)

    def test_unreadable_locks_are_refused_naming_the_line(self):
        for text, said in [("suite bookworm\ncmake=3.25.1-1\n", "cmake is pinned without saying why"),
                           ("suite bookworm\nsnapshot yesterday\n", "not yesterday"),
                           ("suite bookworm\nsnapshot 20261217T081500\n", "not 20261217T081500"),
                           ("suite bookworm\nsnapshot 20261217T081500Z.\n", "not 20261217T081500Z."),
                           ("suite bookworm\nmirror http://x\n", ":2: cannot read"),
                           ("cmake=3.25.1-1  the build\n", "no suite")]:
            with self.subTest(text=text):
                self.path.write_text(text)
                with self.assertRaisesRegex(locks.LockError, re.escape(said)):
                    locks.read(self.path)

    def test_the_projects_lock_names_a_moment_and_a_root_file(self):
        lock = locks.read(self.config.source / "toolchain.lock")
        self.assertRegex(lock.snapshot, r"^\d{8}T\d{6}Z$")
        self.assertRegex(lock.root_sha256, r"^[0-9a-f]{64}$")
        self.assertIn("gcc-mingw-w64-x86-64-win32", lock.pins)


if __name__ == "__main__":
    main()
