#!/usr/bin/env python3
"""The root file's sha256 kept with a root, on a small tree with a stand-in
for the root file's writer: taken once, believed only while the tree is the
one it was taken of, and an export written whole or not at all. In seconds.

Usage: build_root_file_sha_test.py [SOURCE_DIR] [UNITTEST OPTIONS AND TESTS]
"""

import contextlib
import hashlib
import io
import os
import subprocess
import sys
import unittest
from unittest import mock

from buildroot import filesha, root as roots
from root_cases import main
from support.scratch import test_folder


def as_caller(command, **kwargs):
    return subprocess.run([str(part) for part in command], **kwargs)


class RootFileShaTest(unittest.TestCase):
    """filesha on a small tree, the writer a shell line whose output stands
    for the root file."""

    def setUp(self):
        self.tmp = test_folder(self, "file-sha")
        self.root = self.tmp / "roots" / "bookworm-amd64"
        (self.root / "usr" / "bin").mkdir(parents=True)
        (self.root / "usr" / "bin" / "gcc").write_text("gcc")
        (self.root / roots.MARKER).write_text("Origin: mirror http://deb.debian.org/debian\nMade: 20261217T120000Z\n")
        self.writes = []
        for patch in (mock.patch.object(roots, "turn", contextlib.nullcontext),
                      mock.patch.object(roots, "as_root", lambda command: [str(part) for part in command]),
                      mock.patch.object(roots, "privileged", as_caller),
                      mock.patch.object(filesha.inside, "command", self.writer),
                      mock.patch.object(sys, "stderr", new=io.StringIO())):
            patch.start()
            self.addCleanup(patch.stop)
        self.script = "printf 'the root file'"

    def writer(self, root, checkout, argv, *args, **kwargs):
        # As root, by the root's own Python, which finds the writer in the checkout.
        self.assertEqual((root, argv, args, kwargs), (self.root, ["python3", "-m", "buildroot.rootfile"], (),
                                                      {"user_namespace": False,
                                                       "environment": {"PYTHONPATH": "/src/scripts/lib"}}))
        self.writes.append(root)
        return ["sh", "-c", self.script]

    def test_taken_once_then_kept_until_the_tree_changes(self):
        sha = hashlib.sha256(b"the root file").hexdigest()
        self.assertEqual(filesha.sha256(self.root, self.tmp), sha)
        self.assertEqual(filesha.sha256(self.root, self.tmp), sha)
        self.assertEqual(len(self.writes), 1, "kept after the first time")
        self.assertEqual(roots.marker_field(self.root, "Origin"), "mirror http://deb.debian.org/debian",
                         "the marker's other fields stay")
        self.assertEqual(roots.marker_field(self.root, filesha.SHA), sha)
        # A changed tree is not the one the sha256 was taken of.
        self.script = "printf 'another root file'"
        (self.root / "usr" / "bin" / "g++").write_text("g++")
        self.assertEqual(filesha.kept(self.root), "")
        another = hashlib.sha256(b"another root file").hexdigest()
        self.assertEqual(filesha.sha256(self.root, self.tmp), another)
        self.assertEqual(filesha.sha256(self.root, self.tmp), another)
        self.assertEqual(len(self.writes), 2, "the new one kept in the old one's place")
        self.assertEqual((self.root / roots.MARKER).read_text().count(filesha.SHA), 1)

    def test_a_sha256_kept_for_another_tree_is_not_believed(self):
        # As a copied root (cp -al) keeps the marker of the one it was copied from.
        (self.root / roots.MARKER).write_text(f"Origin: mirror x\n{filesha.SHA}: {'a' * 64}\n{filesha.TREE}: "
                                              f"{'b' * 64}\n")
        self.assertEqual(filesha.kept(self.root), "")
        self.assertEqual(filesha.sha256(self.root, self.tmp), hashlib.sha256(b"the root file").hexdigest())

    def test_a_tree_changed_while_it_is_written_keeps_nothing(self):
        self.script = f"printf 'the root file'; echo more > '{self.root}/usr/bin/gcc'"
        sha = filesha.sha256(self.root, self.tmp)
        self.assertEqual(sha, hashlib.sha256(b"the root file").hexdigest())
        self.assertEqual(roots.marker_field(self.root, filesha.SHA), "")

    def test_an_export_is_written_whole_or_not_at_all(self):
        out = self.tmp / "out" / "root.tar.gz"
        out.parent.mkdir()
        # The writer's line, the file there before, the file there after.
        for script, before, after in [("printf 'the root file'", None, b"the root file"),
                                      ("printf 'the root file'", b"an older file", b"the root file"),
                                      ("printf 'half a root'; exit 3", None, None),
                                      ("printf 'half a root'; exit 3", b"an older file", b"an older file")]:
            with self.subTest(script=script, before=before):
                out.unlink(missing_ok=True)
                if before:
                    out.write_bytes(before)
                self.script = script
                try:
                    sha = filesha.export(self.root, self.tmp, out)
                except SystemExit as failed:
                    self.assertIn("exit 3", script, failed)
                    self.assertIn(f"could not write the root file of {self.root}", str(failed))
                else:
                    self.assertNotIn("exit 3", script)
                    self.assertEqual(sha, hashlib.sha256(after).hexdigest())
                    umask = os.umask(0)
                    os.umask(umask)
                    self.assertEqual(out.stat().st_mode & 0o777, 0o666 & ~umask)
                self.assertEqual(out.read_bytes() if out.exists() else None, after)
                self.assertEqual(os.listdir(out.parent), ["root.tar.gz"] if after else [], "no part left")


if __name__ == "__main__":
    main()
