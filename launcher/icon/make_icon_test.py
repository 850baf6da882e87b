#!/usr/bin/env python3
"""Checks make_icon.py's command line: our own icon written, each wrong
command line a usage error that writes nothing, and a PNG that cannot be
the icon refused in one line (which scripts/package quotes in its own).

Usage: make_icon_test.py
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import make_icon

MAKE_ICON = Path(__file__).resolve().parent / "make_icon.py"


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.tmp = Path(scratch.name)

    def run_icon(self, *args: str) -> subprocess.CompletedProcess:
        return subprocess.run([sys.executable, MAKE_ICON, *args], capture_output=True, text=True, cwd=self.tmp)

    def test_our_own_icon(self):
        done = self.run_icon("out.ico")
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
        ico = (self.tmp / "out.ico").read_bytes()
        self.assertEqual(ico[:6], b"\0\0\1\0\5\0")  # an icon of five images

    def test_usage_errors_write_nothing(self):
        for args in ([], ["a.ico", "b.ico"], ["--check"], ["a.ico", "--check", "x.png"],
                     ["--check", "x.png", "--from", "y.png"], ["a.ico", "--form", "x.png"]):
            with self.subTest(args=args):
                done = self.run_icon(*args)
                self.assertEqual((done.returncode, done.stdout), (2, ""), done.stderr)
                lines = done.stderr.splitlines()
                self.assertTrue(lines[0].startswith("make_icon.py: "), lines)
                self.assertTrue(lines[1].startswith("Usage: make_icon.py OUT.ico"), lines)
                self.assertEqual(lines[-1], "Try 'make_icon.py --help'.")
                self.assertEqual(list(self.tmp.iterdir()), [])

    def test_a_png_that_would_do(self):
        (self.tmp / "square.png").write_bytes(make_icon.png(256, make_icon.draw(256)))
        done = self.run_icon("--check", "square.png")
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
        self.assertEqual(sorted(path.name for path in self.tmp.iterdir()), ["square.png"])
        done = self.run_icon("out.ico", "--from", "square.png")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual((self.tmp / "out.ico").read_bytes()[:6], b"\0\0\1\0\5\0")

    def test_a_png_that_cannot_be_the_icon(self):
        (self.tmp / "text.png").write_text("not a PNG\n")
        for args in (["--check", "text.png"], ["out.ico", "--from", "text.png"], ["--check", "absent.png"]):
            with self.subTest(args=args):
                done = self.run_icon(*args)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertIn(args[-1], done.stderr)
                self.assertFalse((self.tmp / "out.ico").exists())

    def test_help(self):
        for flag in ("-h", "--help"):
            done = self.run_icon(flag)
            self.assertEqual((done.returncode, done.stderr), (0, ""))
            self.assertTrue(done.stdout.startswith("Usage: make_icon.py OUT.ico"), done.stdout)


if __name__ == "__main__":
    unittest.main()
