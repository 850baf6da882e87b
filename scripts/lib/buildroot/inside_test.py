#!/usr/bin/env python3
"""Checks buildroot/inside.py on a root that holds a static busybox alone:
what a root entered as a whole system has of its own (/proc, /sys, /run and
the host's resolver, whether it may be written or not), that the host's own
/ is let go, and a command the root lacks named in one line. Entering a
whole system needs root; without it these are skipped.

Usage: inside_test.py
"""

import os
import shutil
import subprocess
import unittest
from pathlib import Path

from buildroot import inside
from support.scratch import test_folder

# What each place of a whole system holds, as busybox's shell tells it.
LOOK = ("test -r /proc/self/status && echo proc; test -d /sys/kernel && echo sys; "
        "test -d /run/lock && echo run/lock; cat /etc/resolv.conf")
# The mounts on / in the command's own namespace: the root's alone, once the
# host's is detached.
ON_SLASH = "/bin/busybox awk '$5 == \"/\"' /proc/self/mountinfo | /bin/busybox wc -l"


class InsideTest(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile("/bin/busybox"):
            self.fail("this test needs Debian's static busybox (/bin/busybox, package busybox-static)")
        tmp = test_folder(self, "inside")
        self.root, self.checkout = tmp / "root", tmp / "checkout"
        for folder in ("bin", "dev", "proc", "sys", "run", "tmp", "etc", "src"):
            (self.root / folder).mkdir(parents=True)
        shutil.copy("/bin/busybox", self.root / "bin" / "busybox")
        (self.root / "bin" / "sh").symlink_to("busybox")
        # Debian's roots have one, which a read-only root's resolver is mounted on.
        (self.root / "etc" / "resolv.conf").write_text("")
        self.checkout.mkdir()

    def enter(self, script: str, **options) -> subprocess.CompletedProcess:
        return subprocess.run(inside.command(self.root, self.checkout, ["/bin/busybox", "sh", "-c", script],
                                             **options), capture_output=True, text=True, timeout=60)

    def test_a_whole_system_has_its_own_proc_sys_and_run_and_the_hosts_resolver(self):
        if os.getuid() != 0:
            self.skipTest("a root is entered as a whole system only as root")
        resolver = Path("/etc/resolv.conf").read_text()
        for read_only in (False, True):
            with self.subTest(read_only=read_only):
                (self.root / "etc" / "resolv.conf").write_text("")  # a writable root is given a copy
                done = self.enter(LOOK, system=True, read_only=read_only)
                self.assertEqual((done.returncode, done.stdout), (0, "proc\nsys\nrun/lock\n" + resolver), done.stderr)

    def test_the_build_roots_way_in_has_the_hosts_proc_and_nothing_of_a_whole_systems(self):
        done = self.enter(LOOK)
        self.assertEqual((done.returncode, done.stdout), (0, "proc\n"), done.stderr)

    def test_an_option_the_entry_does_not_know_is_named(self):
        with self.assertRaises(ValueError) as refused:
            inside.parse(["/root", "/checkout", "--bogus", "x", "--", "true"])
        self.assertEqual(str(refused.exception), "unknown option --bogus")

    def test_the_hosts_own_root_is_let_go(self):
        for system in (False, True):
            if system and os.getuid() != 0:
                continue
            with self.subTest(system=system):
                done = self.enter(ON_SLASH, system=system)
                self.assertEqual((done.returncode, done.stdout.strip()), (0, "1"), done.stderr)

    def test_a_command_the_root_lacks_is_named_in_one_line(self):
        done = subprocess.run(inside.command(self.root, self.checkout, ["/bin/nothing", "--version"]),
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, f"cannot run /bin/nothing in {self.root}: No such file or directory\n")


if __name__ == "__main__":
    unittest.main()
