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
        file = self.folder / "server_address.txt"
        cases = [(None, self.missing, "missing address file", f"{file} cannot be read\n"),
                 ("ftp://192.0.2.7", self.invalid, "invalid address",
                  "its scheme is 'ftp', and the launcher opens only http and https\n"
                  "hint: perhaps you meant https://192.0.2.7\n"),
                 ("https://gra.example/game?a=1", self.invalid, "invalid address",
                  "it has a query, '?a=1'\nhint: the launcher needs the server's root: https://gra.example\n"),
                 ("http://192.0.2.7:0", self.bad_port, "invalid port", "its port, '0', is outside 1 to 65535\n")]
        for address, notice, name, reason in cases:
            with self.subTest(address):
                plain = self.check(address=address)
                self.assertEqual((plain.returncode, plain.stdout, plain.stderr), (1, "", notice + "\n"))
                browser = self.check("--browser", address=address)
                self.assertEqual((browser.returncode, browser.stdout), (1, ""))
                self.assertEqual(browser.stderr,
                                 f'the launcher would refuse this address with its {name} notice, "{notice}": {reason}')

    def test_a_file_too_large_for_an_address_is_told_so(self):
        file = self.folder / "server_address.txt"
        with open(file, "wb") as out:
            out.truncate((64 << 20) + 1)
        run = self.run_tool("--browser", str(file))
        self.assertEqual((run.returncode, run.stdout), (1, ""))
        self.assertEqual(run.stderr, f'the launcher would refuse this address with its invalid address notice, '
                                     f'"{self.invalid}": the file is larger than any address\n')

    def test_a_host_only_this_machine_reaches_passes_with_a_warning(self):
        for address, host in (("http://127.0.0.1:8080", "127.0.0.1"), ("http://LocalHost", "localhost"),
                              ("http://[::1]", "[::1]")):
            with self.subTest(address):
                run = self.check("--browser", address=address)
                self.assertEqual((run.returncode, run.stdout), (0, f"{address}{LAUNCH_QUERY}{self.id}\n"))
                self.assertEqual(run.stderr, f"warning: only this machine can reach {host}, so players cannot: "
                                             "a package for testing\n")
                self.assertEqual(self.check(address=address).stderr, "")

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
