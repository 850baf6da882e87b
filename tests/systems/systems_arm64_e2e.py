#!/usr/bin/env python3
"""Runs the shipped aarch64 Linux launcher in a root that holds only it,
Debian's arm64 static busybox and a stand-in browser, under qemu-user: the
systems suite's cases that an emulated aarch64 can show. One argument for
the browser, the notices on stderr, and only /dev/null inherited whether
close_range does the work or the walk of /proc/self/fd.

Under qemu-user the launcher's system calls reach this machine's kernel
through qemu, which passes close_range on as it is (so the injected
failures below reach the launcher as a kernel's would), but adds files of
its own: which paths the launcher touches is shown for x86-64 alone
(systems_e2e.py), and the 16 and 64 KiB pages of other aarch64 kernels by
the static check of its segments (scripts/lib/static_binary.py) alone.

Usage: systems_arm64_e2e.py [RELEASE_DIR] [UNITTEST OPTIONS AND TESTS]
  RELEASE_DIR: the shipped aarch64 Linux launcher's build,
               linux-arm64-release (launcher, identity.env)
"""

import os
import unittest
from pathlib import Path

import systems_e2e
from aarch64 import arm64_root, require_aarch64_launcher
from support.build import Build
from support.suite import run_suite


class InAnEmptyRootOnAarch64(systems_e2e.InAnEmptyRoot):
    """The aarch64 launcher where the system offers nothing but a kernel,
    every program in the root an aarch64 one run by qemu-user."""

    @classmethod
    def setUpClass(cls):
        # What the suite proves holds for the aarch64 launcher alone.
        require_aarch64_launcher(cls.config.folder)
        cls.busybox = arm64_root() / "bin" / "busybox"
        super().setUpClass()

    def asleep(self, pid: int) -> bool:
        # qemu's own path comes first, as binfmt_misc started it. Its command
        # line is the sleep's from the exec on, while qemu still holds the
        # file binfmt_misc opened for it (flag O, AT_EXECFD) and loads it:
        # asleep is once its main thread waits in the host's nanosleep or
        # clock_nanosleep (x86-64's 35 and 230), which qemu's own files are
        # closed by.
        folder = Path(f"/proc/{pid}")
        if not (folder / "cmdline").read_bytes().endswith(b"\0" + systems_e2e.ASLEEP):
            return False
        try:
            return (folder / "syscall").read_text().split()[0] in ("35", "230")
        except PermissionError:  # not ours to read: the command line alone
            return True

    def test_what_the_launcher_touches_in_the_system(self):
        raise unittest.SkipTest("qemu-user opens files of its own among the launcher's; see systems_e2e.py")


if __name__ == "__main__":
    os.umask(0o022)
    run_suite(Build.read, build="build/linux-arm64-release")
