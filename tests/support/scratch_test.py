#!/usr/bin/env python3
"""Checks that each of scratch's folders goes away when what made it is
done, and when its set-up fails half-way: small suites run in-process, each
noting the folders it was given."""

import unittest
from pathlib import Path

from support import scratch

made: list[Path] = []


def run(*cases: unittest.TestCase) -> unittest.TestResult:
    result = unittest.TestResult()
    unittest.TestSuite(cases).run(result)
    return result


class Small:
    """The small suites, out of unittest's sight at the top level."""

    class HalfMadeClass(unittest.TestCase):
        @classmethod
        def setUpClass(cls):
            made.append(scratch.class_folder(cls, "half-made-class"))
            raise RuntimeError("the set-up fails after making its folder")

        def test_never_runs(self):
            made.append(Path("/never"))


    class WholeClass(unittest.TestCase):
        @classmethod
        def setUpClass(cls):
            cls.tmp = scratch.class_folder(cls, "whole-class")
            made.append(cls.tmp)

        def test_one(self):
            # Still there for the class's second test.
            self.assertTrue(self.tmp.is_dir())
            (self.tmp / "one").write_text("one")

        def test_two(self):
            self.assertTrue(self.tmp.is_dir())
            made.append(scratch.test_folder(self, "inside", within=self.tmp))


    class HalfMadeTest(unittest.TestCase):
        def setUp(self):
            made.append(scratch.test_folder(self, "half-made-test"))
            (made[-1] / "file").write_text("x")
            raise RuntimeError("the set-up fails after making its folder")

        def test_never_runs(self):
            made.append(Path("/never"))


    class SharedByTheModule(unittest.TestCase):
        def test_made(self):
            made.append(scratch.module_folder("module"))


class ScratchTest(unittest.TestCase):
    def setUp(self):
        del made[:]

    def assert_gone(self, names: list[str]):
        self.assertEqual([path.name.rsplit("-", 1)[0] for path in made], names)
        self.assertEqual([path for path in made if path.exists()], [])

    def test_a_class_folder_outlives_each_test_and_goes_with_the_class(self):
        result = run(Small.WholeClass("test_one"), Small.WholeClass("test_two"))
        self.assertTrue(result.wasSuccessful(), result.errors + result.failures)
        self.assert_gone(["launcher-whole-class", "launcher-inside"])
        self.assertEqual(made[1].parent, made[0], "made within the class's folder")

    def test_a_folder_goes_when_its_set_up_fails_half_way(self):
        for case, name in ((Small.HalfMadeClass("test_never_runs"), "launcher-half-made-class"),
                           (Small.HalfMadeTest("test_never_runs"), "launcher-half-made-test")):
            with self.subTest(name):
                del made[:]
                result = run(case)
                self.assertEqual(len(result.errors), 1)
                self.assert_gone([name])

    def test_a_module_folder_goes_with_the_modules_clean_ups(self):
        # The suite run above ends with the module's clean-ups, as unittest
        # runs them after its last class.
        result = run(Small.SharedByTheModule("test_made"))
        self.assertTrue(result.wasSuccessful(), result.errors + result.failures)
        self.assert_gone(["launcher-module"])

    def test_a_with_folder_goes_however_the_block_ends(self):
        with scratch.scratch_folder("block") as folder:
            (folder / "file").write_text("x")
            made.append(folder)
        with self.assertRaises(KeyError), scratch.scratch_folder("failing") as folder:
            made.append(folder)
            raise KeyError("the block fails")
        self.assert_gone(["launcher-block", "launcher-failing"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
