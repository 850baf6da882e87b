#!/usr/bin/env python3
"""scripts/package as a command: paths from the caller's folder, usage
errors and --help, a checkout moved with its build folder, and two runs at
once taking turns.

Usage: package_command_test.py [SOURCE_DIR] [UNITTEST OPTIONS AND TESTS]
"""

from package_cases import ADDRESS, PackedCase, main
from support.packaging import copy_tree, finish, package, packaging


class CommandLineTest(PackedCase):
    """The command line, and where and how often it runs."""

    def test_command_line(self):
        """Paths are taken from the caller's folder; usage errors are named, on stderr, with status 2."""
        caller = self.tmp / "caller"
        caller.mkdir()
        result = package(self.tree, ADDRESS, "--out", "relative-out", cwd=caller)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((caller / "relative-out" / "launcher.zip").read_bytes(), self.zip.read_bytes())
        self.assertFalse((self.tree / "relative-out").exists())
        cases = [(["--out"], "--out needs a value"), (["--sign"], "--sign needs a value"),
                 (["--sign", "x.p12", "--password-file"], "--password-file needs a value"),
                 (["--out", "--sign", "x.p12"], "--out needs a value"), (["--out="], "--out needs a value"),
                 (["--frobnicate"], "unknown option --frobnicate"), (["http://a", "http://b"], "only one address"),
                 (["--password-file", "p"], "--password-file goes with --sign")]
        for args, message in cases:
            with self.subTest(args=args):
                result = package(self.tree, *args, cwd=caller)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)
                self.assertNotIn("unbound variable", result.stderr)
                self.assertEqual(result.stdout, "")
        shown = package(self.tree, "--help", cwd=caller)
        self.assertEqual(shown.returncode, 0)
        for option in ("ADDRESS", "--out DIR", "--sign CERT.p12", "--sign 'pkcs11:...'", "--certs CHAIN.pem",
                       "--pkcs11-module LIB.so", "--timestamp URL", "--password-file FILE", "--help"):
            self.assertIn(option, shown.stdout)

    def test_checkout_moved_with_its_build_folder(self):
        moved = copy_tree(self.tree, self.tmp / "moved", build=True)
        self.assertTrue((moved / "build" / "windows-release" / "CMakeCache.txt").exists())
        result = package(moved, ADDRESS, "--out", str(self.tmp / "out-moved"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual((self.tmp / "out-moved" / "launcher.zip").read_bytes(), self.zip.read_bytes())

    def test_two_runs_at_once_take_turns(self):
        # A fresh copy, so that both runs have everything to build.
        tree = copy_tree(self.config.source, self.tmp / "together")
        outs = [self.tmp / f"together-out{i}" for i in (1, 2)]
        with packaging(tree, ADDRESS, "--out", str(outs[0])) as first, \
                packaging(tree, ADDRESS, "--out", str(outs[1])) as second:
            results = [finish(first), finish(second)]
        for result in results:
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertTrue(any("waiting for another script" in result.stderr for result in results),
                        "one run waited for the other")
        for out in outs:
            self.assertEqual((out / "launcher.zip").read_bytes(), self.zip.read_bytes())


if __name__ == "__main__":
    main()
