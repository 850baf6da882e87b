#!/usr/bin/env python3
"""Checks glibc_floor.py on dynamic symbol tables written here, through an
objdump stand-in: which symbols it reads, and that versions are compared as
numbers (2.9 is older than 2.34, 2.100 newer).

Usage: glibc_floor_test.py
"""

import contextlib
import io
import os
import shutil
import tempfile
import unittest
from pathlib import Path
from unittest import mock

import glibc_floor

# As binutils prints them: hidden versions in parentheses, older binutils'
# default ones without, unversioned weak symbols, and symbols the binary
# defines itself.
HEADER = "\nlauncher:     file format elf64-x86-64\n\nDYNAMIC SYMBOL TABLE:\n"
TABLE = HEADER + """\
0000000000000000      DF *UND*\t0000000000000000 (GLIBC_2.2.5) getenv
0000000000000000      DF *UND*\t0000000000000000 (GLIBC_2.34) __libc_start_main
0000000000000000  w   D  *UND*\t0000000000000000  Base        __gmon_start__
0000000000000000      DF *UND*\t0000000000000000  GLIBC_2.33  stat
0000000000000000      DF *UND*\t0000000000000000 (GLIBC_2.3.4) __memcpy_chk
0000000000004010 g    DO .bss\t0000000000000008  GLIBC_2.2.5 stdout
"""


class GlibcFloorTest(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="launcher-glibc-floor-"))
        self.addCleanup(shutil.rmtree, self.tmp)
        # objdump answers -T on any binary with the table in `dump`.
        objdump = self.tmp / "objdump"
        objdump.write_text(f'#!/bin/sh\n[ "$1" = -T ] || exit 1\nexec cat "{self.tmp}/dump"\n')
        objdump.chmod(0o755)
        patch = mock.patch.dict(os.environ, PATH=f"{self.tmp}:{os.environ['PATH']}")
        patch.start()
        self.addCleanup(patch.stop)

    def floor(self, table: str, floor: str) -> tuple[int, str]:
        """glibc_floor.py's status and stderr for a binary with `table`."""
        (self.tmp / "dump").write_text(table)
        said = io.StringIO()
        with contextlib.redirect_stderr(said):
            status = glibc_floor.main(["launcher", floor])
        return status, said.getvalue()

    def test_reads_each_undefined_symbols_glibc_version(self):
        (self.tmp / "dump").write_text(TABLE)
        self.assertEqual(glibc_floor.needs("launcher"), {"getenv": "2.2.5", "__libc_start_main": "2.34",
                                                         "stat": "2.33", "__memcpy_chk": "2.3.4"})

    def test_versions_compare_as_numbers(self):
        cases = [("2.2.5", "2.34", False), ("2.3.4", "2.34", False), ("2.4", "2.34", False),
                 ("2.9", "2.34", False), ("2.33", "2.34", False), ("2.34", "2.34", False),
                 ("2.35", "2.34", True), ("2.100", "2.34", True), ("2.10", "2.9", True), ("2.9", "2.10", False)]
        for needed, floor, refused in cases:
            with self.subTest(needed=needed, floor=floor):
                table = HEADER + f"0000000000000000      DF *UND*\t0000000000000000 (GLIBC_{needed}) fresh_call\n"
                status, said = self.floor(table, floor)
                if refused:
                    self.assertEqual(status, 1)
                    self.assertEqual(said, f"launcher needs glibc {needed} for fresh_call, past the floor of "
                                           f"{floor}: players with an older system could not start it\n")
                else:
                    self.assertEqual((status, said), (0, ""))

    def test_names_every_symbol_past_the_floor_and_only_those(self):
        status, said = self.floor(TABLE, "2.32")
        self.assertEqual(status, 1)
        self.assertEqual([line.split(" past ")[0] for line in said.splitlines()],
                         ["launcher needs glibc 2.33 for stat,", "launcher needs glibc 2.34 for __libc_start_main,"])
        self.assertEqual(self.floor(TABLE, "2.34"), (0, ""))


if __name__ == "__main__":
    unittest.main(verbosity=2)
