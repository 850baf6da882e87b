#!/usr/bin/env python3
"""Mistakes on the package command's line that need nothing built: the
signing options' usage errors, the suite name that scripts/in-debian takes,
and how it enters its root.

Usage: package_test.py [SOURCE_DIR] [UNITTEST OPTIONS AND TESTS]
  e.g. package_test.py . UsageErrorTest   (seconds: nothing is built)
"""

import os
import subprocess
import unittest

from buildroot import inside
from package_cases import ADDRESS, main
from support.packaging import Checkout, copy_tree, package
from support.scratch import class_folder, test_folder
from support.signing import SOFTHSM, TOKEN_PIN as PIN, TokenKit


class UsageErrorTest(unittest.TestCase):
    """Mistakes on a command line, named with status 2 before anything is
    built: no package build first, so these run alone in seconds."""

    config: Checkout  # the command line's, set by run_suite

    @classmethod
    def setUpClass(cls):
        cls.tmp = class_folder(cls, "usage")
        cls.kit = TokenKit(cls.tmp / "pki")
        cls.addClassCleanup(cls.kit.close)

    def test_token_signing_usage_errors_come_before_any_build(self):
        """Signing mistakes are named with status 2 in a checkout that was never
        built, and it stays unbuilt. (A file that cannot be read is a refusal,
        status 1: package_signing_test.py.)"""
        kit = self.kit
        tree = copy_tree(self.config.source, self.tmp / "unbuilt")
        certs = str(kit.chain)
        cases = [(["--sign", kit.uri, "--pkcs11-module", SOFTHSM], "needs --certs CHAIN.pem"),
                 (["--sign", kit.uri, "--certs", certs], "needs --pkcs11-module LIB.so"),
                 (kit.args(**{"--sign": kit.uri + ";pin-value=" + PIN}), "no PIN in the URI"),
                 (kit.args(**{"--sign": kit.uri + "?pin-source=file:/x"}), "no PIN in the URI"),
                 (kit.args(**{"--sign": "pkcs11:pin-value=" + PIN + ";token=launcher-ci;object=signkey"}),
                  "no PIN in the URI"),
                 (kit.args(**{"--sign": "pkcs11:pin-source=file:/x;token=launcher-ci"}), "no PIN in the URI"),
                 (kit.args(**{"--sign": kit.uri + "?module-name=softhsm2&pin-value=" + PIN}), "no PIN in the URI"),
                 (kit.args(**{"--timestamp": "ftp://127.0.0.1/"}), "needs an http:// or https:// address"),
                 (kit.args(**{"--timestamp": "http://"}), "needs an http:// or https:// address"),
                 (kit.args(**{"--timestamp": "https://"}), "needs an http:// or https:// address"),
                 (kit.args(**{"--password-file": None}), "--sign needs --password-file or LAUNCHER_SIGN_PASSWORD"),
                 (["--certs", certs], "--certs goes with --sign"),
                 (["--timestamp", kit.tsa], "--timestamp goes with --sign"),
                 (["--pkcs11-module", SOFTHSM], "--pkcs11-module goes with --sign"),
                 (["--sign", str(kit.pin_file), "--certs", certs, "--password-file", str(kit.pin_file)],
                  "--certs goes with a PKCS#11 URI"),
                 (["--sign", str(kit.pin_file), "--pkcs11-module", SOFTHSM, "--password-file", str(kit.pin_file)],
                  "--pkcs11-module goes with a PKCS#11 URI")]
        for args, message in cases:
            with self.subTest(args=args):
                result = package(tree, ADDRESS, *args, env=dict(kit.env, LAUNCHER_SIGN_PASSWORD=""))
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertNotIn(PIN, result.stderr)
        self.assertFalse((tree / "build").exists(), "nothing was built")

    def test_an_out_that_is_no_folder_is_refused_before_any_build(self):
        tree = copy_tree(self.config.source, self.tmp / "unbuilt-out")
        file = self.tmp / "a-file"
        file.write_text("kept\n")
        result = package(tree, ADDRESS, "--out", str(file))
        self.assertEqual((result.returncode, result.stdout), (1, ""))
        self.assertEqual(result.stderr, f"scripts/package: --out: {file} is not a folder\n")
        self.assertEqual(file.read_text(), "kept\n")
        self.assertFalse((tree / "build").exists(), "nothing was built")

    def test_a_failing_step_ends_every_command_with_status_1(self):
        """Whatever status the step that failed had, in a function or a
        subshell within one; a usage error keeps its 2."""
        common = self.config.source / "scripts" / "lib" / "common.sh"
        for body, status in [("f() { return 7; }; f", 1),
                             ("f() { (exit 3); echo inside; }; f", 1),
                             ("g() { false; echo inside; }; x=$(g)", 1),
                             ("usage_error 'no such option'", 2),
                             ("f() { return 7; }; f || echo tolerated", 0)]:
            with self.subTest(body):
                result = subprocess.run(["bash", "-c", f'source "$0"; {body}; echo reached', str(common)],
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertNotIn("inside", result.stdout)
                self.assertEqual("reached" in result.stdout, status == 0)

    def test_in_debian_takes_only_a_suite_name(self):
        """The suite names a root's folder and goes to mmdebstrap: a name that
        could leave the roots' folder, or that Debian does not spell so, stops
        the run before any root is made or entered."""
        # Stand-ins for what would make, enter or lock a root: should a name
        # get past the check, they write down that it did and stop the run.
        fake = self.tmp / "fake-root-tools"
        fake.mkdir()
        for tool in ("sudo", "flock", "mmdebstrap", "debootstrap", "unshare", "chroot", "mount", "apt-get"):
            (fake / tool).write_text(f'#!/bin/sh\necho {tool} >> "$FAKE_ROOT_LOG"\nexit 1\n')
            (fake / tool).chmod(0o755)
        log, roots = self.tmp / "root-tools.log", self.tmp / "in-debian" / "roots"
        env = dict(os.environ, PATH=f"{fake}:{os.environ['PATH']}", FAKE_ROOT_LOG=str(log),
                   LAUNCHER_ROOTS=str(roots))
        in_debian = ["bash", str(self.config.source / "scripts" / "in-debian")]
        for suite in ("../x", "Trixie", "", "x/../../etc", "trixie "):
            with self.subTest(suite=suite):
                result = subprocess.run([*in_debian, suite, "true"], env=env, capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr, f"scripts/in-debian: not a Debian suite name: {suite}\n"
                                                "Usage: scripts/in-debian SUITE COMMAND [ARGUMENTS...]\n"
                                                "Try 'scripts/in-debian --help'.\n")
                self.assertFalse(log.exists(), log.read_text() if log.exists() else "")
                self.assertFalse(roots.parent.exists(), "no roots' folder was made")
        # A suite name goes on to the roots: here, to the stand-ins.
        result = subprocess.run([*in_debian, "trixie", "true"], env=env, capture_output=True, text=True, timeout=60)
        self.assertNotEqual(result.returncode, 2, result.stderr)
        self.assertNotIn("not a Debian suite name", result.stderr)
        self.assertTrue(log.exists(), "a stand-in was reached")


def in_debian_on_stand_ins(case: unittest.TestCase, name: str, command: list[str], **settings):
    """Runs scripts/in-debian trixie `command` from a copy of the tree, on
    stand-ins: as root, with what it installs installed, a root that dpkg
    counts as whole and an unshare that writes down the line it was given,
    so that nothing is made or entered. The caller's environment with
    `settings` (None leaves one out). The copy, the roots' folder and that
    line."""
    tmp = test_folder(case, name)
    tree = copy_tree(case.config.source, tmp / "tree")
    roots = tmp / "roots"
    (roots / "trixie-amd64").mkdir(parents=True)
    (roots / "trixie-amd64" / ".launcher-root").write_text("Origin: mirror http://deb.debian.org/debian\n")
    fake, entered = tmp / "fake-tools", tmp / "unshare.args"
    fake.mkdir()
    stand_ins = {"id": "echo 0", "dpkg-query": "printf 'install ok installed'", "dpkg": "exit 0",
                 "sudo": "echo sudo >&2; exit 1", "mmdebstrap": "echo mmdebstrap >&2; exit 1",
                 "unshare": 'printf "%s\\n" "$@" > "$FAKE_UNSHARE_ARGS"'}
    for tool, script in stand_ins.items():
        (fake / tool).write_text(f"#!/bin/sh\n{script}\n")
        (fake / tool).chmod(0o755)
    env = dict(os.environ, PATH=f"{fake}:{os.environ['PATH']}", LAUNCHER_ROOTS=str(roots),
               FAKE_UNSHARE_ARGS=str(entered))
    for setting, value in settings.items():
        if value is None:
            env.pop(setting, None)
        else:
            env[setting] = value
    result = subprocess.run(["bash", str(tree / "scripts" / "in-debian"), "trixie", *command],
                            env=env, capture_output=True, text=True, timeout=120)
    case.assertEqual(result.returncode, 0, result.stderr)
    return tree, roots, entered.read_text().splitlines()


class InDebianTest(unittest.TestCase):
    """How scripts/in-debian enters its root, past the usage check, on
    stand-ins: a root that counts as whole and an unshare that writes down
    the line it was given. Nothing is made or entered; in seconds."""

    config: Checkout  # the command line's, set by run_suite

    def test_the_root_is_entered_as_a_whole_system_that_shares_the_roots_folder(self):
        tree, roots, line = in_debian_on_stand_ins(self, "in-debian", ["scripts/test", "-x"], TERM="xterm", CI=None)
        self.assertEqual(line[:3], ["--mount", "--fork", "--"], "as root, in no user namespace")
        root, checkout, argv, settings, options = inside.parse(line[line.index("enter") + 1:])
        copy = tree / "build" / "in-debian" / "trixie"
        self.assertEqual((root, checkout, argv), (roots / "trixie-amd64", copy, ["scripts/test", "-x"]))
        # Another release's root would otherwise make a build root of its own
        # from that day's mirror on every fresh copy.
        self.assertEqual(options, {"system": True, "at": "/work/launcher", "shared": (roots,)})
        # The roots' folder shared is the one the scripts inside look in.
        self.assertEqual(settings, {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                                    "HOME": "/root", "TERM": "xterm", "LAUNCHER_ROOTS": str(roots)})
        self.assertTrue((copy / "scripts" / "in-debian").is_file(), "the checkout copied")

    def test_a_ci_setting_is_passed_into_the_root_and_nothing_else_of_the_callers(self):
        _, roots, line = in_debian_on_stand_ins(self, "in-debian-ci", ["true"], CI="true", LAUNCHER_HOST_ONLY="x",
                                                TERM=None)
        _, _, argv, settings, _ = inside.parse(line[line.index("enter") + 1:])
        self.assertEqual(argv, ["true"])
        self.assertEqual(settings, {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                                    "HOME": "/root", "TERM": "dumb", "CI": "true", "LAUNCHER_ROOTS": str(roots)})


if __name__ == "__main__":
    main()
