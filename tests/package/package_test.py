#!/usr/bin/env python3
"""Checks the package command as a server operator uses it: the ZIP's
contents, byte-identical rebuilds, refused addresses, the exe's manifest and
version resource, the signing round trip, its command line, a checkout moved
with its build folder, and two runs at once.

Usage: package_test.py SOURCE_DIR
"""

import contextlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

SOURCE = Path(sys.argv.pop(1) if len(sys.argv) > 1 else ".").resolve()
ADDRESS = "https://gra.example:8443"


def copy_tree(destination: Path, source=SOURCE, build=False) -> Path:
    """A checkout-like copy: fresh, or with the build folder it had."""
    ignored = [".git", "dist", "__pycache__"] + ([] if build else ["build"])
    shutil.copytree(source, destination, symlinks=True, ignore=shutil.ignore_patterns(*ignored))
    return destination


@contextlib.contextmanager
def packaging(tree: Path, *args, env=None, cwd=None):
    """scripts/package running in a process group of its own, which is ended
    on the way out whatever happens, with the compilers it may have left."""
    process = subprocess.Popen(["bash", str(tree / "scripts" / "package"), *args], cwd=cwd or tree, text=True,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
                               env=dict(os.environ, **(env or {})))
    try:
        yield process
    finally:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGKILL)
        process.communicate()


def finish(process: subprocess.Popen) -> subprocess.CompletedProcess:
    stdout, stderr = process.communicate(timeout=900)
    return subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr)


def package(tree: Path, *args, env=None, cwd=None) -> subprocess.CompletedProcess:
    with packaging(tree, *args, env=env, cwd=cwd) as process:
        return finish(process)


def zip_entries(path: Path):
    with zipfile.ZipFile(path) as archive:
        return {info.filename: archive.read(info) for info in archive.infolist()}


def make_signer(keys: Path) -> None:
    """A self-signed signer.p12 with its cert.pem, and its password in a file."""
    keys.mkdir()
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=Launcher test signer", "-keyout", keys / "key.pem", "-out", keys / "cert.pem"],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", keys / "key.pem", "-in", keys / "cert.pem",
                    "-out", keys / "signer.p12", "-passout", "pass:throwaway-secret"], check=True,
                   capture_output=True)
    (keys / "password").write_text("throwaway-secret")


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="launcher-package-"))
        cls.addClassCleanup(shutil.rmtree, cls.tmp, ignore_errors=True)  # also when the set-up fails
        cls.tree = copy_tree(cls.tmp / "first")
        result = package(cls.tree, ADDRESS, "--out", str(cls.tmp / "out1"))
        if result.returncode != 0:
            raise AssertionError(f"packaging failed:\n{result.stdout}\n{result.stderr}")
        cls.output = result.stdout
        cls.zip = cls.tmp / "out1" / "launcher.zip"

    def test_zip_holds_exactly_the_exe_and_the_address(self):
        entries = zip_entries(self.zip)
        self.assertEqual(sorted(entries), ["launcher.exe", "server_address.txt"])
        self.assertEqual(entries["server_address.txt"], (ADDRESS + "\n").encode())
        self.assertTrue(entries["launcher.exe"].startswith(b"MZ"))
        self.assertIn(f"{self.zip} ({self.zip.stat().st_size} bytes)", self.output)
        self.assertIn("https://gra.example:8443/?desktop=1&launcher=KT57", self.output)
        checksum = (self.tmp / "out1" / "launcher.zip.sha256").read_text()
        expected = subprocess.run(["sha256sum", "launcher.zip"], cwd=self.zip.parent, capture_output=True,
                                  text=True, check=True).stdout
        self.assertEqual(checksum, expected)

    def test_second_build_elsewhere_later_is_byte_identical(self):
        time.sleep(1.1)  # a different second for anything that might stamp time
        other = copy_tree(self.tmp / "second-folder")
        result = package(other, ADDRESS, "--out", str(self.tmp / "out2"))
        self.assertEqual(result.returncode, 0, result.stderr)
        first, second = zip_entries(self.zip), zip_entries(self.tmp / "out2" / "launcher.zip")
        self.assertEqual(first["launcher.exe"], second["launcher.exe"])
        self.assertEqual(self.zip.read_bytes(), (self.tmp / "out2" / "launcher.zip").read_bytes())
        self.assertNotIn(str(self.tmp).encode(), first["launcher.exe"], "no build path in the exe")

    def test_addresses_the_launcher_refuses_are_refused_with_its_text(self):
        cases = [("ftp://192.0.2.7", "Nieprawidlowy adres w server_address.txt"),
                 ("http://192.0.2.7/game", "Nieprawidlowy adres w server_address.txt"),
                 ("http://a.example\nhttp://b.example", "Nieprawidlowy adres w server_address.txt"),
                 ("", "Nieprawidlowy adres w server_address.txt"),
                 ("http://192.0.2.7:0", "Nieprawidlowy port"),
                 ("http://192.0.2.7:65536", "Nieprawidlowy port")]
        for address, text in cases:
            with self.subTest(address=address):
                out = self.tmp / "refused"
                result = package(self.tree, address, "--out", str(out))
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(text, result.stderr)
                self.assertFalse((out / "launcher.zip").exists())

    def test_exe_carries_manifest_and_version(self):
        exe = self.tmp / "launcher.exe"
        exe.write_bytes(zip_entries(self.zip)["launcher.exe"])
        manifest = subprocess.run(["wrestool", "-x", "--raw", "--type=24", str(exe)], capture_output=True, check=True).stdout
        for needle in (b'level="asInvoker"', b">PerMonitorV2<", b">UTF-8</activeCodePage>",
                       b'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'):
            self.assertIn(needle, re.sub(rb"\s+", b" ", manifest))
        version = subprocess.run(["wrestool", "-x", "--raw", "--type=16", str(exe)], capture_output=True, check=True).stdout
        project = re.search(r"project\(launcher VERSION (\S+)", (SOURCE / "CMakeLists.txt").read_text()).group(1)
        for text in ("Morvek 181.5 KT57", project, "launcher.exe"):
            self.assertIn(text.encode("utf-16-le"), version)
        # No packer: the sections are the linker's own.
        dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", str(exe)], capture_output=True, text=True,
                              check=True).stdout
        self.assertNotRegex(dump.lower(), r"upx|\.packed|aspack")

    def test_signing_round_trip(self):
        keys = self.tmp / "keys"
        make_signer(keys)
        for how, args, env in (("variable", [], {"LAUNCHER_SIGN_PASSWORD": "throwaway-secret"}),
                               ("file", ["--password-file", str(keys / "password")], {})):
            with self.subTest(password_from=how):
                out = self.tmp / f"signed-{how}"
                result = package(self.tree, ADDRESS, "--out", str(out), "--sign", str(keys / "signer.p12"), *args,
                                 env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("throwaway-secret", result.stdout + result.stderr)
                exe = out / "launcher.exe"
                exe.write_bytes(zip_entries(out / "launcher.zip")["launcher.exe"])
                verify = subprocess.run(["osslsigncode", "verify", "-CAfile", str(keys / "cert.pem"), "-in", str(exe)],
                                        capture_output=True, text=True)
                self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)
        unsigned = package(self.tree, ADDRESS, "--out", str(self.tmp / "x"), "--sign", str(keys / "signer.p12"),
                           env={"LAUNCHER_SIGN_PASSWORD": ""})
        self.assertNotEqual(unsigned.returncode, 0, "signing without a password must stop")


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
        for option in ("ADDRESS", "--out DIR", "--sign CERT.p12", "--password-file FILE", "--help"):
            self.assertIn(option, shown.stdout)

    def test_relative_signing_paths_are_from_the_callers_folder(self):
        keys = self.tmp / "relative-keys"
        make_signer(keys)
        result = package(self.tree, ADDRESS, "--out", "out", "--sign", "signer.p12", "--password-file", "password",
                         cwd=keys)
        self.assertEqual(result.returncode, 0, result.stderr)
        exe = keys / "launcher.exe"
        exe.write_bytes(zip_entries(keys / "out" / "launcher.zip")["launcher.exe"])
        verify = subprocess.run(["osslsigncode", "verify", "-CAfile", str(keys / "cert.pem"), "-in", str(exe)],
                                capture_output=True, text=True)
        self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)

    def test_checkout_moved_with_its_build_folder(self):
        moved = copy_tree(self.tmp / "moved", source=self.tree, build=True)
        self.assertTrue((moved / "build" / "windows" / "CMakeCache.txt").exists())
        result = package(moved, ADDRESS, "--out", str(self.tmp / "out-moved"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("configuring it afresh", result.stderr)
        self.assertEqual((self.tmp / "out-moved" / "launcher.zip").read_bytes(), self.zip.read_bytes())

    def test_two_runs_at_once_take_turns(self):
        # A fresh copy, so that both runs have everything to build.
        tree = copy_tree(self.tmp / "together")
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


def interrupt(signum, frame):
    raise KeyboardInterrupt(f"signal {signum}")


if __name__ == "__main__":
    # SIGTERM (a CTest time-out) unwinds like Ctrl-C: through the running
    # package's process group and then the class cleanups, which it skips.
    signal.signal(signal.SIGTERM, interrupt)
    try:
        unittest.main(verbosity=2)
    finally:
        PackageTest.doClassCleanups()
