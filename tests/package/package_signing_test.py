#!/usr/bin/env python3
"""Signing the exe as scripts/package does: the round trip with a PKCS#12
file and through a PKCS#11 token with a timestamp, each refusal, the checks
after signing, the PIN never on a command line, the PKCS#11 engine
installed only for a token, and signing paths taken from the caller's folder.

Usage: package_signing_test.py [SOURCE_DIR] [UNITTEST OPTIONS AND TESTS]
"""

import os
import re
import shutil
import sys
import textwrap
import time
from pathlib import Path

from package_cases import (ADDRESS, PackedCase, fingerprint, main, make_signer, processes, signer_record,
                           socket_port, zip_entries)
from support.packaging import finish, package, packaging
from support.signing import TOKEN_PIN as PIN, TokenKit, quiet, verify


class SigningTest(PackedCase):
    """The packed exe signed, refused or checked."""

    @classmethod
    def token_kit(cls) -> TokenKit:
        """One token, CA and timestamp authority for the tests that need them."""
        if not hasattr(cls, "kit"):
            cls.kit = TokenKit(cls.tmp / "pki")
            cls.addClassCleanup(cls.kit.close)
        return cls.kit

    def signed_exe(self, out: Path) -> Path:
        exe = out / "launcher.exe"
        exe.write_bytes(zip_entries(out / "launcher.zip")["launcher.exe"])
        return exe

    def test_signing_round_trip(self):
        keys = self.tmp / "keys"
        make_signer(keys)
        by_file = ["--password-file", str(keys / "password")]
        for how, p12, args, env in (("variable", "signer.p12", [], {"LAUNCHER_SIGN_PASSWORD": "throwaway-secret"}),
                                    ("file", "signer.p12", by_file, {}),
                                    ("legacy-p12", "signer-legacy.p12", by_file, {})):
            with self.subTest(how):
                out = self.tmp / f"signed-{how}"
                result = package(self.tree, ADDRESS, "--out", str(out), "--sign", str(keys / p12), *args, env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("throwaway-secret", result.stdout + result.stderr)
                warnings = [line for line in result.stderr.splitlines() if "warning" in line]
                self.assertEqual(warnings, ["scripts/package: warning: no --timestamp, so the signature stops "
                                            "verifying when the certificate expires"])
                exe = out / "launcher.exe"
                exe.write_bytes(zip_entries(out / "launcher.zip")["launcher.exe"])
                verdict = verify(exe, keys / "cert.pem")
                self.assertEqual(verdict.returncode, 0, verdict.stdout + verdict.stderr)
                # SHA-256 for the exe's digest and for the signature over it:
                # with no timestamp server here to refuse SHA-1, only this shows it.
                self.assertEqual(re.findall(r"Message digest algorithm\s*: (\S+)", verdict.stdout),
                                 ["SHA256", "SHA256"])
                self.assertEqual(signer_record(out / "launcher.buildinfo"),
                                 ("yes", fingerprint(keys / "cert.pem"), "CN=Launcher test signer"))
        unsigned = package(self.tree, ADDRESS, "--out", str(self.tmp / "x"), "--sign", str(keys / "signer.p12"),
                           env={"LAUNCHER_SIGN_PASSWORD": ""})
        self.assertNotEqual(unsigned.returncode, 0, "signing without a password must stop")
        for p12 in ("signer.p12", "signer-legacy.p12"):
            with self.subTest("wrong password", p12=p12):
                out = self.tmp / "wrong-password"
                result = package(self.tree, ADDRESS, "--out", str(out), "--sign", str(keys / p12),
                                 env={"LAUNCHER_SIGN_PASSWORD": "not-the-secret"})
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f"cannot open {keys / p12} with that password", result.stderr)
                self.assertFalse(out.exists(), "nothing written to --out")

    def test_token_signing_round_trip(self):
        """Signed through the token and timestamped, the exe verifies up to the
        test root and the TSA's, and without its signature it is the unsigned exe."""
        kit = self.token_kit()
        out = self.tmp / "token-signed"
        result = package(self.tree, ADDRESS, "--out", str(out), *kit.args(), env=kit.env)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("warning", result.stderr)
        self.assertNotIn(PIN, result.stdout + result.stderr)
        exe = self.signed_exe(out)
        verdict = verify(exe, kit.root, kit.tsa_root)
        self.assertEqual(verdict.returncode, 0, verdict.stdout + verdict.stderr)
        self.assertIn("Timestamp Server Signature verification: ok", verdict.stdout)
        self.assertIn("Signature verification: ok", verdict.stdout)
        self.assertRegex(verdict.stdout, r"Subject: /CN=Launcher Test Signer")
        # The leaf, the first in the chain, not the intermediate after it.
        self.assertEqual(signer_record(out / "launcher.buildinfo"),
                         ("yes", fingerprint(kit.work / "signer.pem"), "CN=Launcher Test Signer"))
        # Verified against another root, the chain fails: the check above means something.
        elsewhere = verify(exe, kit.tsa_root, kit.tsa_root)
        self.assertNotEqual(elsewhere.returncode, 0)
        stripped = self.tmp / "token-stripped.exe"
        quiet("osslsigncode", "remove-signature", "-in", exe, "-out", stripped)
        unsigned = zip_entries(self.zip)["launcher.exe"]
        self.assertEqual(stripped.read_bytes(), unsigned)
        self.assertGreater(exe.stat().st_size, len(unsigned))

    def test_token_signing_refusals(self):
        """Each failure is named, ends with status 1 and leaves nothing in --out."""
        kit = self.token_kit()
        wrong = kit.work / "wrong-pin"
        wrong.write_text("not-the-pin\n")
        closed = socket_port()
        cases = [("wrong PIN", {"--password-file": str(wrong)}, "the token refused the PIN"),
                 ("key of another certificate", {"--certs": str(kit.work / "stranger-chain.pem")},
                  r"the key does not match the certificate|not made by the key of the first certificate"),
                 ("no such token", {"--sign": "pkcs11:token=absent;object=signkey"}, "no token holds the key"),
                 ("no such key", {"--sign": "pkcs11:token=launcher-ci;object=lost"}, "no token holds the key"),
                 ("TSA unreachable", {"--timestamp": f"http://127.0.0.1:{closed}/"},
                  f"the timestamp server http://127.0.0.1:{closed}/ gave no timestamp"),
                 ("TSA answers an error", {"--timestamp": kit.tsa + "broken"}, "gave no timestamp")]
        for name, changes, reason in cases:
            with self.subTest(name):
                out = self.tmp / "token-refused"
                result = package(self.tree, ADDRESS, "--out", str(out), *kit.args(**changes), env=kit.env)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertRegex(result.stderr, rf"^scripts/package: .*({reason})")
                self.assertNotIn(PIN, result.stdout + result.stderr)
                self.assertFalse(out.exists(), "nothing written to --out")

    def test_a_signature_that_fails_the_checks_after_signing_is_not_packed(self):
        """A signing tool that leaves out the timestamp it was asked for, or
        that signs another exe than the one it is given, makes a signature
        that verifies; the checks after signing stop the run all the same."""
        kit = self.token_kit()
        real = shutil.which("osslsigncode")
        cases = [("timestamp left out", """
                     at = args.index("-ts")
                     del args[at:at + 2]
                     """, "the signed exe failed its check: the signature carries no RFC 3161 timestamp"),
                 ("another exe signed", """
                     at = args.index("-in") + 1
                     exe = bytearray(open(args[at], "rb").read())
                     exe[0x40] ^= 0x01  # in the DOS stub, which the signature covers
                     args[at] += ".changed"
                     open(args[at], "wb").write(exe)
                     """, "the signed exe without its signature differs from the unsigned one")]
        for number, (name, change, refusal) in enumerate(cases):
            with self.subTest(name):
                # osslsigncode itself, but for `sign` with its arguments changed first.
                fake = self.tmp / f"fake-signer-{number}"
                fake.mkdir()
                (fake / "osslsigncode").write_text(f"#!{sys.executable}\nimport os, sys\nargs = sys.argv[1:]\n"
                                                   f"if args[0] == 'sign':\n"
                                                   f"{textwrap.indent(textwrap.dedent(change), '    ')}"
                                                   f"os.execv({real!r}, [{real!r}, *args])\n")
                (fake / "osslsigncode").chmod(0o755)
                out = self.tmp / f"check-refused-{number}"
                result = package(self.tree, ADDRESS, "--out", str(out), *kit.args(),
                                 env=dict(kit.env, PATH=f"{fake}:{os.environ['PATH']}"))
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(f"scripts/package: {refusal}", result.stderr)
                self.assertFalse(out.exists(), "nothing written to --out")

    def test_pin_never_on_a_command_line(self):
        """While the package is signed, through a slow TSA so that the signing
        tool is seen running, no process's arguments hold the PIN, nor does
        the environment of any program the script starts (the script's own
        shell, and its subshells, began with it)."""
        kit = self.token_kit()
        kit.tsa_delay = 1.5
        self.addCleanup(setattr, kit, "tsa_delay", 0.0)
        out = self.tmp / "pin-watched"
        args = kit.args(**{"--password-file": None})
        seen_signing, leaks = False, []
        with packaging(self.tree, ADDRESS, "--out", str(out), *args,
                       env=dict(kit.env, LAUNCHER_SIGN_PASSWORD=PIN)) as process:
            while process.poll() is None:
                for pid, (argv, environment) in processes().items():
                    seen_signing |= any(part.endswith(b"osslsigncode") for part in argv[:1]) and b"sign" in argv
                    if any(PIN.encode() in part for part in argv):
                        leaks.append((pid, argv))
                    if PIN.encode() in environment and not argv[0].endswith(b"bash"):
                        leaks.append((pid, argv, "environment"))
                time.sleep(0.01)
            result = finish(process)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertTrue(seen_signing, "osslsigncode was never seen running")
        self.assertEqual(leaks, [])

    def test_signing_installs_the_pkcs11_engine_only_for_a_token(self):
        # As on a machine that lacks everything: dpkg-query finds nothing, and
        # flock, which apt-get runs under, writes down what it was asked to
        # install and stops the run there.
        if os.geteuid() != 0:
            self.skipTest("a user's installs go through sudo, which would find the real flock")
        fake = self.tmp / "fake-apt"
        fake.mkdir(exist_ok=True)
        (fake / "dpkg-query").write_text("#!/bin/sh\nexit 1\n")
        (fake / "flock").write_text('#!/bin/sh\nprintf "%s\\n" "$@" > "$FAKE_APT_LOG"\nexit 1\n')
        for tool in fake.iterdir():
            tool.chmod(0o755)
        any_file = self.tmp / "any-file"
        any_file.write_text("x")
        log = self.tmp / "apt.log"
        cases = [(["--sign", str(any_file)], False),
                 (["--sign", "pkcs11:token=t;object=k", "--certs", str(any_file), "--pkcs11-module", str(any_file)],
                  True)]
        for args, engine in cases:
            with self.subTest(args=args):
                log.unlink(missing_ok=True)
                result = package(self.tree, ADDRESS, *args, "--password-file", str(any_file),
                                 env={"PATH": f"{fake}:{os.environ['PATH']}", "FAKE_APT_LOG": str(log)})
                self.assertNotEqual(result.returncode, 0)
                asked = log.read_text().split()
                self.assertIn("osslsigncode", asked)
                self.assertEqual("libengine-pkcs11-openssl" in asked, engine, asked)

    def test_relative_signing_paths_are_from_the_callers_folder(self):
        keys = self.tmp / "relative-keys"
        make_signer(keys)
        result = package(self.tree, ADDRESS, "--out", "out", "--sign", "signer.p12", "--password-file", "password",
                         cwd=keys)
        self.assertEqual(result.returncode, 0, result.stderr)
        exe = keys / "launcher.exe"
        exe.write_bytes(zip_entries(keys / "out" / "launcher.zip")["launcher.exe"])
        verdict = verify(exe, keys / "cert.pem")
        self.assertEqual(verdict.returncode, 0, verdict.stdout + verdict.stderr)


if __name__ == "__main__":
    main()
