#!/usr/bin/env python3
"""Checks run_suite on a small suite of its own, run as CTest runs the real
ones: the folders read from the command line's start, one configuration for
every test class, unittest's arguments after the folders, and the class
clean-ups that SIGTERM would otherwise skip."""

import os
import subprocess
import sys
import unittest
from pathlib import Path

from support.scratch import class_folder

SUITE = '''\
"""A suite for the checks.

Usage: suite.py [FIRST [SECOND]] [UNITTEST OPTIONS AND TESTS]
"""
import os
import signal
import unittest

from support.suite import run_suite

made = []


def configure(first, second):
    made.append((first, second))
    return f"{first.name} {second.name} made {len(made)}"


class First(unittest.TestCase):
    def test_first(self):
        print("first:", self.config)


class Base(unittest.TestCase):
    pass


class Derived(Base):
    def test_second(self):
        print("second:", self.config)

    def test_terminated(self):
        type(self).addClassCleanup(print, "cleaned up")
        os.kill(os.getpid(), signal.SIGTERM)


if __name__ == "__main__":
    run_suite(configure, usage="  FIRST: the folder it takes first\\n", first="one", second="two")
'''


class RunSuiteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = class_folder(cls, "suite")
        for folder in ("one", "two", "other"):
            (cls.tmp / folder).mkdir()
        (cls.tmp / "suite.py").write_text(SUITE)

    def run_suite(self, *args) -> subprocess.CompletedProcess:
        support = Path(__file__).resolve().parent.parent
        return subprocess.run([sys.executable, "suite.py", *args], cwd=self.tmp, capture_output=True, text=True,
                              env=dict(os.environ, PYTHONPATH=str(support)), timeout=60)

    def test_folders_lead_and_unittest_takes_the_rest(self):
        # (command line, what the tests printed): each class has the one
        # configuration, made once, of the folders given or their defaults.
        both = ["-k", "first", "-k", "second"]
        cases = [(both, ["first: one two made 1", "second: one two made 1"]),
                 (["other", *both], ["first: other two made 1", "second: other two made 1"]),
                 (["other", "one", "Derived.test_second"], ["second: other one made 1"]),
                 (["-k", "test_first"], ["first: one two made 1"]),
                 (["other", "-k", "second"], ["second: other two made 1"])]
        for args, printed in cases:
            with self.subTest(args=args):
                run = self.run_suite(*args)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(sorted(run.stdout.splitlines()), printed)

    def test_a_folder_that_is_not_there_is_a_usage_error(self):
        run = self.run_suite("nowhere", "-k", "first")
        self.assertEqual(run.returncode, 2)
        self.assertEqual((run.stdout, run.stderr), ("", f"suite.py: no such folder: first {self.tmp / 'nowhere'}\n"))

    def test_help_names_the_folders_and_unittests_options(self):
        run = self.run_suite("--help")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("Usage: suite.py [FIRST [SECOND]]", run.stdout)
        # The usage the suites share follows the script's own text.
        self.assertIn("[UNITTEST OPTIONS AND TESTS]\n  FIRST: the folder it takes first\n\n", run.stdout)
        self.assertIn("first one, second two", run.stdout)
        self.assertIn("-k TESTNAMEPATTERNS", run.stdout)

    def test_sigterm_still_runs_the_class_clean_ups_of_every_class(self):
        run = self.run_suite("-k", "terminated")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("KeyboardInterrupt: signal 15", run.stderr)
        self.assertEqual(run.stdout, "cleaned up\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
