#!/usr/bin/env python3
"""Checks the two archive writers, reproducible_zip.py and
reproducible_tar.py, on small files: what each entry records, bytes that
depend on nothing but the files' names, contents and executable bit, and
their shared command line.

Usage: reproducible_archive_test.py
"""

import os
import subprocess
import sys
import tarfile
import unittest
import zipfile
from pathlib import Path

import reproducible_tar
import reproducible_zip
from support.scratch import test_folder

HERE = Path(__file__).resolve().parent


class ReproducibleArchiveTest(unittest.TestCase):
    def setUp(self):
        self.tmp = test_folder(self, "archive")

    def files(self, folder: str, when: int) -> list[Path]:
        """The launcher (executable, for its owner only), its address and its
        notices, in `folder`, dated `when`."""
        made = []
        for name, content, mode in (("launcher", b"\x7fELF", 0o700),
                                    ("server_address.txt", b"http://192.0.2.7\n", 0o640),
                                    ("LICENSES.txt", "J\u00f3zef\n".encode(), 0o600)):
            path = self.tmp / folder / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(content)
            path.chmod(mode)
            os.utime(path, (when, when))
            made.append(path)
        return made

    def test_a_tarball_records_only_names_contents_and_the_executable_bit(self):
        first, second = self.tmp / "first.tar.gz", self.tmp / "second.tar.gz"
        reproducible_tar.main(str(first), [str(path) for path in self.files("one", 1_000_000)])
        # Elsewhere, at another time, named in another order.
        reproducible_tar.main(str(second), [str(path) for path in reversed(self.files("two", 2_000_000))])
        self.assertEqual(first.read_bytes(), second.read_bytes())
        data = first.read_bytes()
        self.assertEqual(data[3], 0, "no name in the gzip header")
        self.assertEqual(int.from_bytes(data[4:8], "little"), 0, "no time in the gzip header")
        with tarfile.open(first) as archive:
            entries = [(entry.name, entry.mode, entry.uid, entry.gid, entry.uname, entry.gname, entry.mtime,
                        archive.extractfile(entry).read()) for entry in archive.getmembers()]
        epoch = reproducible_tar.EPOCH
        self.assertEqual(entries, [
            ("LICENSES.txt", 0o644, 0, 0, "root", "root", epoch, "J\u00f3zef\n".encode()),
            ("launcher", 0o755, 0, 0, "root", "root", epoch, b"\x7fELF"),
            ("server_address.txt", 0o644, 0, 0, "root", "root", epoch, b"http://192.0.2.7\n")])

    def test_a_zip_records_no_time_and_no_unix_owner_or_mode(self):
        first, second = self.tmp / "first.zip", self.tmp / "second.zip"
        reproducible_zip.main(str(first), [str(path) for path in self.files("one", 1_000_000)])
        reproducible_zip.main(str(second), [str(path) for path in self.files("two", 2_000_000)])
        self.assertEqual(first.read_bytes(), second.read_bytes())
        with zipfile.ZipFile(first) as archive:
            entries = [(info.filename, info.date_time, info.create_system, info.external_attr, info.compress_type,
                        archive.read(info)) for info in archive.infolist()]
        # Made on MS-DOS, with Windows' archive attribute: an entry marked as
        # made on Unix carries a mode, and unzip gives a file whose mode is 0
        # no permission at all.
        at, deflated = (1980, 1, 1, 0, 0, 0), zipfile.ZIP_DEFLATED
        self.assertEqual(entries, [("launcher", at, 0, 0x20, deflated, b"\x7fELF"),
                                   ("server_address.txt", at, 0, 0x20, deflated, b"http://192.0.2.7\n"),
                                   ("LICENSES.txt", at, 0, 0x20, deflated, "J\u00f3zef\n".encode())])

    def test_the_command_line_asks_for_an_archive_and_at_least_one_file(self):
        file = self.files("one", 1_000_000)[0]
        for writer, out in (("reproducible_zip.py", "launcher.zip"), ("reproducible_tar.py", "launcher.tar.gz")):
            usage = f"Usage: {writer} OUT."
            for args, status, said in [(["--help"], 0, "stdout"), (["-h"], 0, "stdout"), ([], 2, "stderr"),
                                       ([str(self.tmp / out)], 2, "stderr")]:
                with self.subTest(writer=writer, args=args):
                    result = subprocess.run([sys.executable, str(HERE / writer), *args], capture_output=True,
                                            text=True, cwd=self.tmp)
                    self.assertEqual(result.returncode, status, result.stderr)
                    if said == "stdout":
                        self.assertTrue(result.stdout.startswith(usage), result)
                    else:
                        self.assertIn(f"\n{usage}", result.stderr)
                        self.assertTrue(result.stderr.endswith(f"Try '{writer} --help'.\n"), result)
                    self.assertFalse((self.tmp / out).exists())
            with self.subTest(writer=writer, args="OUT FILE"):
                result = subprocess.run([sys.executable, str(HERE / writer), out, str(file)], capture_output=True,
                                        text=True, cwd=self.tmp)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
                self.assertTrue((self.tmp / out).is_file())


if __name__ == "__main__":
    unittest.main()
