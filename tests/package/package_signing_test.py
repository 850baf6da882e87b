#!/usr/bin/env python3
"""Signing the exe as scripts/package does: the round trip with a PKCS#12
file and through a PKCS#11 token with a timestamp, what is refused before
anything is built (a certificate Windows would refuse, a readable PIN file,
a file that is no .p12 or cannot be read), each refusal, the checks
after signing, the PIN never on a command line, the PKCS#11 engine
installed only for a token, and signing paths taken from the caller's folder.

Usage: package_signing_test.py [SOURCE_DIR] [UNITTEST OPTIONS AND TESTS]
"""

import datetime
import os
import re
import shutil
import socket
import sys
import textwrap
import time
import unittest
from pathlib import Path

from cryptography import x509
from cryptography.hazmat.primitives.serialization import Encoding
from cryptography.x509.oid import ExtendedKeyUsageOID

from package_cases import (ADDRESS, PackedCase, fingerprint, main, make_signer, processes, signer_record,
                           socket_port, zip_entries)
from support.packaging import Checkout, copy_tree, finish, package, packaging
from support.scratch import class_folder
from support.signing import TOKEN_PIN as PIN, UTC, Certificate, TokenKit, quiet, verify


class RefusedBeforeBuildingTest(unittest.TestCase):
    """What Windows would refuse, and files that cannot serve, stop the run
    before anything is built: status 1, one line naming the operator's file
    and what is wrong, and dist/ as it was. A fresh copy of the checkout,
    never built: the whole table takes a few seconds."""

    config: Checkout  # the command line's, set by run_suite

    @classmethod
    def setUpClass(cls):
        cls.tmp = class_folder(cls, "package-refused")
        cls.tree = copy_tree(cls.config.source, cls.tmp / "tree")
        # An earlier release in dist/, which a refusal must leave alone.
        (cls.tree / "dist").mkdir()
        (cls.tree / "dist" / "launcher.zip").write_bytes(b"last week's release")

    def write(self, name: str, data: bytes, mode=0o600) -> str:
        path = self.tmp / name
        path.write_bytes(data)
        path.chmod(mode)
        return str(path)

    def test_refusals(self):
        day = datetime.datetime.fromisoformat
        root = Certificate("Test Root", ca=True, usage=None)
        intermediate = Certificate("Test Intermediate", issuer=root, ca=True, usage=None)
        signer = Certificate("Test Signer", issuer=intermediate)
        password = self.write("password", b"trial-secret")
        p12s = {name: self.write(f"{name}.p12", certificate.p12("trial-secret")) for name, certificate in (
            ("expired", Certificate("Old", valid_from=day("2020-01-01T00:00+00:00"),
                                    valid_until=day("2021-06-30T12:00+00:00"))),
            ("future", Certificate("Future", valid_from=day("2030-01-01T00:00+00:00"),
                                   valid_until=day("2031-01-01T00:00+00:00"))),
            ("server", Certificate("gra.example", issuer=intermediate, usage=[ExtendedKeyUsageOID.SERVER_AUTH])),
            ("good", signer))}
        reversed_chain = self.write("reversed.pem", intermediate.pem() + signer.pem())
        yesterday = datetime.datetime.now(UTC) - datetime.timedelta(days=1)
        old = Certificate("Old Intermediate", issuer=root, ca=True, usage=None,
                          valid_from=yesterday - datetime.timedelta(days=365), valid_until=yesterday)
        old_chain = self.write("old-chain.pem", Certificate("Signer", issuer=old).pem() + old.pem())
        module = self.write("module.so", b"never loaded")
        pem = self.write("signer.pem", signer.key_pem() + signer.pem())
        open_pin = self.write("open-pin", b"4711\n", 0o644)
        der = self.write("signer.cer", signer.certificate.public_bytes(Encoding.DER))
        missing = str(self.tmp / "missing.p12")
        keyless = self.write("keyless.p12", signer.p12("trial-secret", with_key=False))
        socket_path = self.tmp / "socket"
        listener = socket.socket(socket.AF_UNIX)
        self.addCleanup(listener.close)
        listener.bind(str(socket_path))
        token = ["--sign", "pkcs11:token=t;object=k", "--pkcs11-module", module, "--password-file", password]
        by_file = ["--password-file", password]
        cases = [
            ("expired", ["--sign", p12s["expired"], *by_file],
             f"--sign: {p12s['expired']}: the certificate expired on 2021-06-30; Windows refuses what it signs now: "
             "sign with a renewed one"),
            ("not yet valid", ["--sign", p12s["future"], *by_file],
             f"--sign: {p12s['future']}: the certificate is valid only from 2030-01-01 00:00 UTC; Windows refuses "
             "what it signs before then (is this machine's clock right?)"),
            ("for servers only", ["--sign", p12s["server"], *by_file],
             f"--sign: {p12s['server']}: the certificate is not for code signing (its extended key usage is "
             "serverAuth); Windows needs codeSigning in it: ask your CA for a code-signing certificate"),
            ("chain in the wrong order", [*token, "--certs", reversed_chain],
             f"--certs: {reversed_chain}: the certificates are out of order: certificate 2 (CN=Test Signer) did "
             "not issue certificate 1 (CN=Test Intermediate); put yours first, then each one's issuer"),
            ("an intermediate expired", [*token, "--certs", old_chain],
             f"--certs: {old_chain}: certificate 2 (CN=Old Intermediate) expired on "
             f"{yesterday:%Y-%m-%d}; Windows refuses what it signs now: sign with a renewed one"),
            ("wrong password", ["--sign", p12s["good"], "--password-file", self.write("wrong", b"guess")],
             f"--sign: {p12s['good']}: cannot open it with that password"),
            ("readable PIN file", [*token[:4], "--certs", self.write("chain.pem", signer.pem()),
                                   "--password-file", open_pin],
             f"--password-file: {open_pin}: mode 644 lets group or others at it; chmod 600 {open_pin} makes it "
             "yours alone"),
            ("PEM to --sign", ["--sign", pem, *by_file],
             f"--sign: {pem}: a PEM file, not a .p12; make one with openssl pkcs12 -export -inkey KEY.pem "
             "-in CERT.pem -certfile INTERMEDIATES.pem -out signer.p12"),
            ("a certificate alone", ["--sign", der, *by_file],
             f"--sign: {der}: a certificate alone, without its key; --sign takes the .p12 that holds both"),
            ("no .p12 at all", ["--sign", module, *by_file], f"--sign: {module}: not a .p12 (PKCS#12) file"),
            ("a .p12 without its key", ["--sign", keyless, *by_file],
             f"--sign: {keyless}: holds no private key; export it again with the key"),
            # A socket: there, not a folder, and no file to read even for root.
            ("a password file that cannot be read", ["--sign", p12s["good"], "--password-file", str(socket_path)],
             f"--password-file: {socket_path}: cannot be read"),
            ("missing .p12", ["--sign", missing, *by_file], f"--sign: {missing}: no such file"),
            ("missing chain", [*token, "--certs", missing], f"--certs: {missing}: no such file"),
            ("missing module", [*token[:2], "--pkcs11-module", missing, *token[4:], "--certs", reversed_chain],
             f"--pkcs11-module: {missing}: no such file"),
            ("a folder for the module", [*token[:2], "--pkcs11-module", str(self.tmp), *token[4:],
                                         "--certs", reversed_chain],
             f"--pkcs11-module: {self.tmp}: a folder, not a file"),
            ("missing password file", ["--sign", p12s["good"], "--password-file", missing],
             f"--password-file: {missing}: no such file")]
        scratch = self.tmp / "tmpdir"
        scratch.mkdir()
        for name, args, line in cases:
            with self.subTest(name):
                # The check's temporary folder goes with the refusal too.
                result = package(self.tree, ADDRESS, *args, env={"LAUNCHER_SIGN_PASSWORD": "trial-secret",
                                                                 "TMPDIR": str(scratch)})
                self.assertEqual(list(scratch.iterdir()), [])
                self.assertEqual((result.returncode, result.stderr), (1, f"scripts/package: {line}\n"))
                self.assertEqual(result.stdout, "")
                self.assertEqual([path.name for path in (self.tree / "dist").iterdir()], ["launcher.zip"])
                self.assertEqual((self.tree / "dist" / "launcher.zip").read_bytes(), b"last week's release")
                self.assertFalse((self.tree / "build").exists(), "refused before any build")

    def test_a_certificate_that_passes(self):
        """One that Windows takes, even with no extended key usage at all, is
        warned about without a timestamp, with the day it expires, and leaves
        no temporary folder behind. A stand-in flock ends the run right
        after, where the build would start."""
        fake = self.tmp / "fake-flock"
        fake.mkdir()
        (fake / "flock").write_text("#!/bin/sh\nexit 1\n")
        (fake / "flock").chmod(0o755)
        scratch = self.tmp / "passing-tmpdir"
        scratch.mkdir()
        # A tree of its own: the run gets as far as making build/.
        tree = copy_tree(self.config.source, self.tmp / "passing-tree")
        until = datetime.datetime(2031, 5, 6, 12, tzinfo=UTC)
        for usage in (None, [ExtendedKeyUsageOID.SERVER_AUTH, ExtendedKeyUsageOID.CODE_SIGNING]):
            with self.subTest(usage=usage):
                p12 = self.write("passing.p12", Certificate("Passing", usage=usage, valid_until=until).p12("pw"))
                result = package(tree, ADDRESS, "--sign", p12, env={
                    "LAUNCHER_SIGN_PASSWORD": "pw", "TMPDIR": str(scratch), "PATH": f"{fake}:{os.environ['PATH']}"})
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(result.stderr.splitlines()[0], "scripts/package: warning: no --timestamp, so the "
                                 "signature stops verifying when the certificate expires, on 2031-05-06")
                self.assertEqual(list(scratch.iterdir()), [])

    def test_the_password_reaches_openssl_through_a_pipe_alone(self):
        """Opening the .p12 before the builds, with the password from the
        variable: no openssl run has it in its arguments or environment."""
        fake = self.tmp / "fake-openssl"
        fake.mkdir()
        log = self.tmp / "openssl.log"
        (fake / "openssl").write_text('#!/bin/sh\n{ printf "%s\\n" "$@"; tr "\\0" "\\n" </proc/$$/environ; } '
                                      f'>> "$OPENSSL_LOG"\nexec {shutil.which("openssl")} "$@"\n')
        (fake / "openssl").chmod(0o755)
        expired = Certificate("Old", valid_from=datetime.datetime(2020, 1, 1, tzinfo=UTC),
                              valid_until=datetime.datetime(2021, 6, 30, tzinfo=UTC))
        p12 = self.write("secret.p12", expired.p12("pipe-only-secret"))
        result = package(self.tree, ADDRESS, "--sign", p12, env={"LAUNCHER_SIGN_PASSWORD": "pipe-only-secret",
                                                                 "PATH": f"{fake}:{os.environ['PATH']}",
                                                                 "OPENSSL_LOG": str(log)})
        # Refused for its date: so it was opened, with the right password.
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("the certificate expired on 2021-06-30", result.stderr)
        self.assertIn("pkcs12", log.read_text())
        self.assertNotIn("pipe-only-secret", log.read_text())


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
        expires = x509.load_pem_x509_certificate((keys / "cert.pem").read_bytes()).not_valid_after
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
                                            f"verifying when the certificate expires, on {expires:%Y-%m-%d}"])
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
                self.assertEqual(result.stderr, f"scripts/package: --sign: {keys / p12}: cannot open it with that "
                                                "password\n")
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
        wrong.chmod(0o600)
        stranger = kit.work / "stranger-chain.pem"
        closed = socket_port()
        cases = [("wrong PIN", {"--password-file": str(wrong)}, "the token refused the PIN"),
                 # Named against the operator's file, not the copy the check reads.
                 ("key of another certificate", {"--certs": str(stranger)},
                  rf"the key does not match the certificate in {stranger}$"
                  rf"|not made by the key of the first certificate in {stranger}$"),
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
                self.assertRegex(result.stderr.splitlines()[0], rf"^scripts/package: .*({reason})")
                self.assertNotIn(PIN, result.stdout + result.stderr)
                self.assertFalse(out.exists(), "nothing written to --out")

    def test_a_signature_that_fails_the_checks_after_signing_is_not_packed(self):
        """A signing tool that leaves out the timestamp it was asked for,
        that signs another exe than the one it is given, or with another key,
        makes a signature that verifies; the checks after signing stop the
        run all the same."""
        kit = self.token_kit()
        real = shutil.which("osslsigncode")
        other = self.tmp / "other-signer.p12"
        other.write_bytes(Certificate("Launcher Test Signer").p12("other-secret"))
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
                     """, "the signed exe without its signature differs from the unsigned one"),
                 # Named against the operator's --certs, not the copy the check reads.
                 ("another key signed", f"""
                     for flag in ("-pkcs11module", "-certs", "-key", "-readpass"):
                         at = args.index(flag)
                         del args[at:at + 2]
                     args[1:1] = ["-pkcs12", {str(other)!r}, "-pass", "other-secret"]
                     """, f"the signed exe failed its check: the signer is not the first certificate in {kit.chain}\n")]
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
        any_file.chmod(0o600)  # a password file that others could read is refused before any install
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
