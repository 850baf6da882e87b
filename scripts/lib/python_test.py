#!/usr/bin/env python3
"""Checks scripts/lib/python, the one Python the suites run: the modules the
project shares found from its own place in the checkout, wherever it is run
from, ahead of the caller's PYTHONPATH, and Debian's python3 where there is one.

Usage: python_test.py
"""

import os
import subprocess
import unittest
from pathlib import Path

CHECKOUT = Path(__file__).resolve().parents[2]
SHOW = "import os, sys; print(sys.executable); print(os.environ.get('PYTHONPATH', ''))"


class PythonTest(unittest.TestCase):
    def test_the_shared_modules_come_first_from_anywhere(self):
        ours = [str(CHECKOUT / "tests"), str(CHECKOUT / "launcher" / "icon"), str(CHECKOUT / "scripts" / "lib")]
        env = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
        for callers, path in [(None, ours), ("/opt/mine", [*ours, "/opt/mine"])]:
            with self.subTest(PYTHONPATH=callers):
                done = subprocess.run([str(CHECKOUT / "scripts" / "lib" / "python"), "-c", SHOW], cwd="/",
                                      env={**env, **({"PYTHONPATH": callers} if callers else {})},
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                executable, found = done.stdout.splitlines()
                self.assertEqual(found.split(":"), path)
                if os.access("/usr/bin/python3", os.X_OK):
                    self.assertEqual(executable, "/usr/bin/python3")


if __name__ == "__main__":
    unittest.main()
