"""What the systems suites share: the host's tools, found on the system's
own PATH, and processes started in a root that are ended, and their pipes
read, once the test is done."""

import os
import shutil
import subprocess
import unittest

from support.build import Build
from support.processes import descendants, end_processes
from support.suite import run_suite

HOST_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
TOOLS = {name: shutil.which(name, path=HOST_PATH) for name in ("unshare", "chroot", "strace", "sh")}


def end_all_but(keep=()):
    end_processes([process for process in descendants() if process.pid not in keep])


def started_process(case: unittest.TestCase, command, keep=(), **options) -> subprocess.Popen:
    """A process whose pipes are read to their end once the test is done,
    after everything it started has been ended."""
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, **options)

    def finish():
        end_all_but(keep)
        process.communicate()

    case.addCleanup(finish)
    return process


def main() -> None:
    # The unprivileged player must read and search what this run writes.
    os.umask(0o022)
    run_suite(Build.read, build="build/linux-release")
