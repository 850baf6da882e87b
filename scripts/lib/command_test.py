#!/usr/bin/env python3
"""Checks command.py, the entry points' command line: --help on stdout with
the usage first, each wrong argument a usage error (status 2, what is wrong,
the usage line, where to read more), and a failure one named line; and that
every command in scripts/ answers the same way (common.sh's side), before it
installs or builds anything.

Usage: command_test.py
"""

import contextlib
import io
import math
import subprocess
import unittest
from pathlib import Path

from command import Command

DOC = """Does a thing to FILEs.

Usage: thing.py OUT FILE... [--fast] [--key KEY]

Writes OUT from each FILE.
"""


def run(args: list[str], least: int = 1, most: float | None = math.inf) -> tuple[int, str, str, tuple]:
    """The status, stdout, stderr and what parse returned (status 0 and
    output empty when it returned)."""
    out, err = io.StringIO(), io.StringIO()
    parsed = ()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        try:
            parsed = Command(DOC).parse(args, least, most, flags=("--fast",), options=("--key",))
            status = 0
        except SystemExit as exit:
            status = exit.code
    return status, out.getvalue(), err.getvalue(), parsed


class CommandTest(unittest.TestCase):
    def test_help_is_the_usage_first_then_the_rest(self):
        for args in (["--help"], ["-h"], ["out", "-h"]):
            with self.subTest(args=args):
                status, out, err, _ = run(args)
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(out, "Usage: thing.py OUT FILE... [--fast] [--key KEY]\n\nDoes a thing to FILEs."
                                      "\n\nWrites OUT from each FILE.\n")

    def test_what_is_taken(self):
        cases = [
            (["out", "a"], (["out", "a"], {})),
            (["out", "--fast", "a", "b"], (["out", "a", "b"], {"--fast": True})),
            (["--key", "k", "out", "a"], (["out", "a"], {"--key": "k"})),
            (["out", "-"], (["out", "-"], {})),  # "-" is a name, not an option
        ]
        for args, parsed in cases:
            with self.subTest(args=args):
                self.assertEqual(run(args, 2)[3], parsed)

    def test_usage_errors(self):
        cases = [
            (["out", "a", "--slow"], 2, math.inf, "unknown option --slow"),
            (["out", "--key"], 2, math.inf, "--key needs a value"),
            (["out"], 2, math.inf, "expected 2 or more argument(s), got 1"),
            (["out", "a", "b"], 2, None, "expected 2 argument(s), got 3"),
            ([], 1, 2, "expected 1 to 2 argument(s), got 0"),
            (["a", "b", "c"], 1, 2, "expected 1 to 2 argument(s), got 3"),
        ]
        for args, least, most, said in cases:
            with self.subTest(args=args):
                status, out, err, _ = run(args, least, most)
                self.assertEqual((status, out), (2, ""))
                self.assertEqual(err, f"thing.py: {said}\nUsage: thing.py OUT FILE... [--fast] [--key KEY]\n"
                                      "Try 'thing.py --help'.\n")

    def test_a_failure_is_one_named_line(self):
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            self.assertEqual(Command(DOC).fail("cannot read out"), 1)
        self.assertEqual(err.getvalue(), "thing.py: cannot read out\n")


SCRIPTS = Path(__file__).resolve().parents[1]


class ScriptsTest(unittest.TestCase):
    def test_every_command_answers_alike(self):
        commands = sorted(path for path in SCRIPTS.iterdir() if path.is_file() and path.stat().st_mode & 0o111)
        self.assertIn(SCRIPTS / "test", commands)
        # And lib's shell entry point, which signing.sh and the trust suite run.
        for path in [*commands, SCRIPTS / "lib" / "sign_exe.sh"]:
            name = f"scripts/{path.relative_to(SCRIPTS)}"
            with self.subTest(command=name):
                done = subprocess.run(["bash", path, "--help"], capture_output=True, text=True, timeout=60)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                usage = done.stdout.splitlines()[0]
                self.assertTrue(usage.startswith(f"Usage: {name}"), usage)
                done = subprocess.run(["bash", path, "--no-such-option"], capture_output=True, text=True, timeout=60)
                self.assertEqual((done.returncode, done.stdout), (2, ""), done.stderr)
                said = done.stderr.splitlines()
                self.assertEqual(len(said), 3, said)
                self.assertTrue(said[0].startswith(f"{name}: "), said)
                self.assertEqual(said[1:], [usage, f"Try '{name} --help'."])


if __name__ == "__main__":
    unittest.main()
