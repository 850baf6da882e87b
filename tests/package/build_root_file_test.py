#!/usr/bin/env python3
"""The root file's bytes, on small trees: only what builds need goes in, in
an order and with stamps that depend on nothing else, under a gzip header
with no time and no name. In seconds.

Usage: build_root_file_test.py [SOURCE_DIR] [UNITTEST OPTIONS AND TESTS]
"""

import os
import shutil
import socket
import unittest
from pathlib import Path

from buildroot import rootfile
from root_cases import main
from support.scratch import test_folder


class RootFileTest(unittest.TestCase):
    """The root file's bytes, on small trees made here."""

    # The first seven are files (a package's licence among them, as its
    # notice ships); the rest are folders that stay, empty but for a link:
    # they are mounted over at use, or hold the machine's own.
    KEPT = ["usr/bin/gcc", "etc/passwd", "var/lib/dpkg/status", "etc/apt/apt.conf.d/70debconf", "usr/lib/python3/x.py",
            "usr/share/zoneinfo/UTC", "usr/share/doc/cmake/copyright", "usr/bin/cc", "usr/share/doc/cmake-data",
            "usr/share/doc", "usr/share/man", "usr/share/info",
            "usr/share/locale", "var/log", "var/cache", "var/lib/apt/lists", "tmp", "dev", "proc", "sys", "run", "src"]
    LEFT_OUT = [".launcher-root", "etc/hostname", "etc/resolv.conf", "etc/machine-id", "etc/shadow",
                "etc/passwd-", "etc/apt/sources.list", "etc/apt/apt.conf.d/99mmdebstrap", "var/lib/dpkg/status-old",
                "var/lib/apt/extended_states", "var/lib/apt/lists/deb.debian.org_Release", "var/log/dpkg.log",
                "var/cache/debconf/config.dat", "usr/share/doc/cmake/changelog.Debian.gz",
                "usr/share/doc/cmake/examples/copyright", "usr/share/man/man1/gcc.1.gz",
                "usr/share/locale/pl/LC_MESSAGES/gcc.mo", "usr/lib/python3.11/__pycache__/os.cpython-311.pyc",
                "usr/share/info/gcc.info.gz", "tmp/left", "dev/null", "proc/1", "sys/x", "run/lock",
                "src/CMakeLists.txt"]

    def tree(self, top: Path, reverse: bool) -> Path:
        """Every path above as a file holding its own name, made in either
        order, at a time that differs between the two trees."""
        for number, name in enumerate(sorted(self.LEFT_OUT + self.KEPT[:7], reverse=reverse)):
            path = top / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(name)
            os.utime(path, (1_000_000 + number, 1_000_000 + number))
        (top / "usr" / "bin" / "cc").symlink_to("gcc")
        (top / "usr" / "share" / "doc" / "cmake-data").symlink_to("cmake")
        (top / "var" / "lib" / "apt" / "lists").mkdir(exist_ok=True)
        return top

    def closed_and_socket(self, top: Path) -> None:
        """A folder only root may list, which goes in whole, and a socket
        before others in its folder, which alone is left out."""
        (top / "root").mkdir(mode=0o700)
        (top / "root" / ".profile").write_text("profile")
        with socket.socket(socket.AF_UNIX) as listening:
            listening.bind(str(top / "etc" / "a.sock"))

    def written(self, top: Path) -> bytes:
        out = top.with_suffix(".tar.gz")
        with open(out, "wb") as file:
            rootfile.write(str(top), file)
        return out.read_bytes()

    def test_only_what_builds_need_goes_in_and_the_bytes_depend_on_nothing_else(self):
        scratch = test_folder(self, "root-file")
        for name in ("one", "two"):
            self.closed_and_socket(self.tree(scratch / name, reverse=name == "two"))
        first = self.written(scratch / "one")
        self.assertEqual(first, self.written(scratch / "two"))
        with rootfile.tarfile.open(scratch / "one.tar.gz") as archive:
            entries = archive.getmembers()
        # Sorted, folder by folder: the file system's own order differs
        # between machines.
        order = [entry.name for entry in entries]
        self.assertEqual(order, sorted(order, key=lambda name: [] if name == "." else name.split("/")))
        names = set(order)
        for name in self.LEFT_OUT:
            self.assertNotIn(name, names)
        for name in self.KEPT + ["root", "root/.profile"]:
            self.assertIn(name, names)
        self.assertNotIn("etc/a.sock", names)
        self.assertEqual({(entry.mtime, entry.uname, entry.gname) for entry in entries}, {(0, "", "")})

    def test_the_gzip_header_holds_no_time_and_no_name(self):
        # Both trees above are written within one second, so a clock time
        # in the header would not tell them apart.
        scratch = test_folder(self, "root-file")
        (scratch / "top").mkdir()
        (scratch / "top" / "file").write_text("x")
        header = self.written(scratch / "top")[:10]
        self.assertEqual(header[:3], b"\x1f\x8b\x08", "gzip, deflate")
        self.assertEqual(header[3], 0, "no flags: no name, no comment")
        self.assertEqual(int.from_bytes(header[4:8], "little"), 0, "no modification time")

    def test_the_trees_fingerprint_changes_with_what_the_file_would_hold_and_only_that(self):
        top = test_folder(self, "root-file") / "root"

        def rewrite_in_place():  # another content, the size and times put back, the same inode
            gcc = top / "usr/bin/gcc"
            times = gcc.stat()
            gcc.write_text("usr/bin/gcX")
            os.utime(gcc, ns=(times.st_atime_ns, times.st_mtime_ns))

        def put_in_its_place():  # another file at the same size and time
            gcc = top / "usr/bin/gcc"
            times = gcc.stat()
            gcc.rename(top / "usr/bin/gcc.old")
            (top / "usr/bin/gcc").write_text("usr/bin/gcX")
            os.utime(top / "usr/bin/gcc", ns=(times.st_atime_ns, times.st_mtime_ns))
            (top / "usr/bin/gcc.old").unlink()

        for case, change, seen in [
                ("nothing", lambda: None, False),
                ("a file written", lambda: (top / "usr/bin/gcc").write_text("cc1"), True),
                ("a file's mode", lambda: (top / "usr/bin/gcc").chmod(0o700), True),
                ("a file added", lambda: (top / "usr/bin/g++").write_text("g++"), True),
                ("a file removed", lambda: (top / "etc/passwd").unlink(), True),
                ("a link's target", lambda: ((top / "usr/bin/cc").unlink(), (top / "usr/bin/cc").symlink_to("g")),
                 True),
                ("a file put in another's place", put_in_its_place, True),
                ("a folder's time", lambda: os.utime(top / "usr/bin", (5, 5)), False),
                ("the marker", lambda: (top / ".launcher-root").write_text("Root-File-Sha256: x\n"), False),
                ("left out", lambda: ((top / "usr/lib/python3/__pycache__").mkdir(),
                                      (top / "var/log/dpkg.log").write_text("more"), (top / "tmp/x").write_text("")),
                 False),
                # A folder not every user may list stands for what it holds by its time.
                ("a file added where no user may list", lambda: (top / "root/.bashrc").write_text("new"), True),
                ("a file written where no user may list", lambda: (top / "root/.profile").write_text("x"), False),
                ("a file set back by hand", rewrite_in_place, False)]:
            with self.subTest(case):
                shutil.rmtree(top, ignore_errors=True)
                self.tree(top, reverse=False)
                (top / "root").mkdir(mode=0o700)
                (top / "root/.profile").write_text("profile")
                os.utime(top / "root", (7, 7))
                before = rootfile.tree(top)
                change()
                self.assertEqual(rootfile.tree(top) != before, seen)


if __name__ == "__main__":
    main()
