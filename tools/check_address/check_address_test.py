#!/usr/bin/env python3
"""check_address, the address check that packaging runs, on small address
files: what goes to stdout (the launch URL, which packaging captures) and
what to stderr, its exit status, and the notice it names.

Usage: check_address_test.py [BUILD] [unittest options]
BUILD is a developers' build folder holding check_address (build/linux).
"""

import subprocess
import unittest

from support.build import identity, notices
from support.scratch import test_folder
from support.suite import BuildFolder, run_suite

LAUNCH_QUERY = "/?desktop=1&launcher="


class CheckAddressTest(unittest.TestCase):
    config: BuildFolder

    @classmethod
    def setUpClass(cls):
        cls.tool = cls.config.build / "check_address"
        cls.id = identity(cls.config.build)["LAUNCHER_ID"]
        cls.missing, cls.invalid, cls.bad_port, _ = notices(identity(cls.config.build))

    def setUp(self):
        self.folder = test_folder(self, "check-address")

    def run_tool(self, *args: str) -> subprocess.CompletedProcess:
        return subprocess.run([self.tool, *args], capture_output=True, text=True, timeout=30)

    def check(self, *args: str, address: str | None = None) -> subprocess.CompletedProcess:
        """check_address on an address file holding `address`, or on none."""
        file = self.folder / "server_address.txt"
        file.unlink(missing_ok=True)
        if address is not None:
            file.write_text(address + "\n")
        return self.run_tool(*args, str(file))

    def test_what_the_launcher_refuses_is_refused_with_its_notice_and_named(self):
        cases = [(None, self.missing, "missing address file"),
                 ("ftp://192.0.2.7", self.invalid, "invalid address"),
                 ("http://192.0.2.7:0", self.bad_port, "invalid port")]
        for address, notice, name in cases:
            with self.subTest(address):
                plain = self.check(address=address)
                self.assertEqual((plain.returncode, plain.stdout, plain.stderr), (1, "", notice + "\n"))
                browser = self.check("--browser", address=address)
                self.assertEqual((browser.returncode, browser.stdout), (1, ""))
                self.assertEqual(browser.stderr,
                                 f"the launcher would refuse this address with its {name} notice: {notice}\n")

    def test_a_host_browsers_refuse_is_refused_only_when_asked(self):
        plain = self.check(address="http://a%2Fb")
        self.assertEqual((plain.returncode, plain.stdout, plain.stderr),
                         (0, f"http://a%2Fb{LAUNCH_QUERY}{self.id}\n", ""))
        browser = self.check("--browser", address="http://a%2Fb")
        self.assertEqual((browser.returncode, browser.stdout), (1, ""))
        self.assertRegex(browser.stderr, r"^browsers would reject this address: .*'/'.*\n$")

    def test_the_launch_url_alone_goes_to_stdout_and_a_warning_to_stderr(self):
        wide = "http://%EF%BC%85%EF%BC%94%EF%BC%91.com"
        cases = [("http://game.example:8080", ""),
                 (wide, r"^warning: some browsers may reject this address: .*U\+FF05.*\n$")]
        for address, warning in cases:
            with self.subTest(address):
                run = self.check("--browser", address=address)
                self.assertEqual((run.returncode, run.stdout), (0, f"{address}{LAUNCH_QUERY}{self.id}\n"))
                self.assertRegex(run.stderr, warning or "^$")

    def test_usage(self):
        usage = "usage: check_address [--browser] FILE\n"
        self.assertEqual(self.run_tool("--help").stdout, usage)
        # An option is never taken for the file's name.
        for args in ([], ["--browser"], ["--browser", "a", "b"], ["-x"], ["a", "b"]):
            with self.subTest(args):
                run = self.run_tool(*args)
                self.assertEqual((run.returncode, run.stdout, run.stderr), (2, "", usage))


if __name__ == "__main__":
    run_suite(BuildFolder, build="build/linux")
