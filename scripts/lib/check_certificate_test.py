#!/usr/bin/env python3
"""Checks check_certificate.py on certificates made here with the validity,
extended key usage and chain each case needs: what it lets through, what it
refuses and how it says so, and its command line as scripts/package runs it.

Usage: check_certificate_test.py [UNITTEST OPTIONS AND TESTS]
"""

import datetime
import subprocess
import unittest
from pathlib import Path

from cryptography import x509
from cryptography.hazmat.primitives.asymmetric import ed25519, rsa
from cryptography.x509.oid import ExtendedKeyUsageOID

from check_certificate import Refused, check
from support.scratch import class_folder
from support.signing import UTC, Certificate

CHECK = Path(__file__).resolve().with_name("check_certificate.py")
PYTHON = Path(__file__).resolve().with_name("python")
ANY_USAGE = ExtendedKeyUsageOID.ANY_EXTENDED_KEY_USAGE


def day(text: str) -> datetime.datetime:
    return datetime.datetime.fromisoformat(text).replace(tzinfo=UTC)


class CheckCertificateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = class_folder(cls, "check-certificate")
        # An RSA root over EC certificates, as CAs mix them.
        cls.root = Certificate("Test Root", ca=True, usage=None, key=rsa.generate_private_key(65537, 2048))
        cls.intermediate = Certificate("Test Intermediate", issuer=cls.root, ca=True, usage=None)
        cls.signer = Certificate("Test Signer", issuer=cls.intermediate, valid_until=day("2031-05-06"))

    def refusal(self, certificates, key=None, now=None) -> str:
        with self.assertRaises(Refused) as caught:
            check([c.certificate for c in certificates], key, now)
        return str(caught.exception)

    def test_what_windows_takes_passes_with_the_signers_last_day(self):
        no_usage = Certificate("No Usage", issuer=self.intermediate, usage=None, valid_until=day("2031-05-06"))
        with_others = Certificate("Also Signs", issuer=self.intermediate, valid_until=day("2031-05-06"),
                                  usage=[ExtendedKeyUsageOID.SERVER_AUTH, ExtendedKeyUsageOID.CODE_SIGNING])
        ed_root = Certificate("Ed Root", ca=True, usage=None, key=ed25519.Ed25519PrivateKey.generate())
        ed_signed = Certificate("Ed Signed", issuer=ed_root, valid_until=day("2031-05-06"))
        cases = [("the signer alone", [self.signer], None),
                 ("issued by an Ed25519 CA", [ed_signed, ed_root], None),
                 ("with its chain in order, up to the root", [self.signer, self.intermediate, self.root], None),
                 ("with its own key", [self.signer], self.signer.key.public_key()),
                 # Windows and osslsigncode verify both take a signer without the extension.
                 ("no extended key usage", [no_usage, self.intermediate], None),
                 ("code signing among others", [with_others], None)]
        for name, certificates, key in cases:
            with self.subTest(name):
                self.assertEqual(check([c.certificate for c in certificates], key), "2031-05-06")

    def test_each_refusal_says_what_is_wrong(self):
        expired = Certificate("Old", valid_from=day("2020-01-01"), valid_until=day("2021-06-30"))
        future = Certificate("Future", valid_from=day("2030-01-01T08:30"), valid_until=day("2031-01-01"))
        old_intermediate = Certificate("Old Intermediate", issuer=self.root, ca=True, usage=None,
                                       valid_from=day("2020-01-01"), valid_until=day("2021-06-30"))
        server = Certificate("Server", issuer=self.intermediate, usage=[ExtendedKeyUsageOID.SERVER_AUTH,
                                                                         ExtendedKeyUsageOID.CLIENT_AUTH])
        wildcard = Certificate("Any", usage=[ANY_USAGE])
        mail = Certificate("Mail", usage=[ExtendedKeyUsageOID.EMAIL_PROTECTION, ExtendedKeyUsageOID.TIME_STAMPING,
                                          ExtendedKeyUsageOID.OCSP_SIGNING, x509.ObjectIdentifier("1.2.3.4")])
        # Signed with the intermediate's key, under another name: Windows
        # finds a certificate's issuer by name, so this chain has a gap.
        misnamed = Certificate("Misnamed", issuer=self.intermediate, issuer_name="Someone Else")
        ed_root = Certificate("Ed Root", ca=True, usage=None, key=ed25519.Ed25519PrivateKey.generate())
        ed_other = Certificate("Ed Root", ca=True, usage=None, key=ed25519.Ed25519PrivateKey.generate())
        ed_signed = Certificate("Ed Signed", issuer=ed_root)
        stranger = Certificate("Stranger", issuer=self.intermediate)
        cases = [("expired", [expired], None,
                  "the certificate expired on 2021-06-30; Windows refuses what it signs now: sign with a renewed one"),
                 ("not yet valid", [future], None,
                  "the certificate is valid only from 2030-01-01 08:30 UTC; Windows refuses what it signs before then"
                  " (is this machine's clock right?)"),
                 ("an intermediate expired", [self.signer, old_intermediate], None,
                  "certificate 2 (CN=Old Intermediate) expired on 2021-06-30"),
                 ("for servers", [server], None,
                  "the certificate is not for code signing (its extended key usage is serverAuth, clientAuth); "
                  "Windows needs codeSigning in it"),
                 # Neither Windows nor osslsigncode verify reads it as code signing.
                 ("any extended key usage", [wildcard], None, "its extended key usage is anyExtendedKeyUsage)"),
                 ("other uses", [mail], None,
                  "its extended key usage is emailProtection, timeStamping, OCSPSigning, 1.2.3.4)"),
                 ("the CA's first", [self.intermediate, self.signer], None,
                  "certificate 2 (CN=Test Signer) did not issue certificate 1 (CN=Test Intermediate)"),
                 ("out of order", [self.signer, self.root, self.intermediate], None,
                  "the certificates are out of order: certificate 2 (CN=Test Root) did not issue certificate 1 "
                  "(CN=Test Signer); put yours first, then each one's issuer"),
                 ("a gap", [self.signer, self.intermediate, stranger], None,
                  "certificate 3 (CN=Stranger) did not issue certificate 2 (CN=Test Intermediate)"),
                 ("the issuer's key under another name", [misnamed, self.intermediate], None,
                  "certificate 2 (CN=Test Intermediate) did not issue certificate 1 (CN=Misnamed)"),
                 ("an Ed25519 CA of the same name", [ed_signed, ed_other], None,
                  "certificate 2 (CN=Ed Root) did not issue certificate 1 (CN=Ed Signed)"),
                 ("the RSA root's name, another key", [self.intermediate, Certificate("Test Root", ca=True)], None,
                  "certificate 2 (CN=Test Root) did not issue certificate 1 (CN=Test Intermediate)"),
                 ("another key", [self.signer], stranger.key.public_key(),
                  "its key does not match its certificate (CN=Test Signer); export the .p12 again from the key "
                  "and the certificate made for it"),
                 ("no certificate", [], None, "no certificate in it")]
        for name, certificates, key, reason in cases:
            with self.subTest(name):
                self.assertIn(reason, self.refusal(certificates, key))

    def test_valid_means_at_this_moment(self):
        """Its first and last second each count as valid; the second after the last does not."""
        first, last = day("2026-01-01T00:00:00"), day("2026-12-31T23:59:59")
        span = Certificate("Span", valid_from=first, valid_until=last)
        for now in (first, last):
            self.assertEqual(check([span.certificate], now=now), "2026-12-31")
        self.assertIn("expired", self.refusal([span], now=last + datetime.timedelta(seconds=1)))
        self.assertIn("valid only from", self.refusal([span], now=first - datetime.timedelta(seconds=1)))

    def test_command_line(self):
        """The last day alone on stdout; a refusal in one line on stderr with
        status 1; a file that is no PEM of certificates, the same."""
        chain = self.tmp / "chain.pem"
        chain.write_bytes(self.signer.pem() + self.intermediate.pem())
        public = self.tmp / "public.pem"
        public.write_bytes(self.signer.public_key_pem())
        stranger = self.tmp / "stranger.pem"
        stranger.write_bytes(Certificate("Stranger").public_key_pem())
        garbage = self.tmp / "garbage.pem"
        garbage.write_bytes(b"-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n")
        cases = [([chain], 0, "2031-05-06\n", ""),
                 ([chain, "--key", public], 0, "2031-05-06\n", ""),
                 ([chain, "--key", stranger], 1, "", "its key does not match its certificate"),
                 ([self.tmp / "absent.pem"], 1, "", "cannot read its certificates"),
                 ([garbage], 1, "", "cannot read its certificates"),
                 ([chain, "--kee", public], 2, "", "Usage: check_certificate.py CERTS.pem [--key PUBLIC.pem "
                                                   "[--leaf LEAF.pem]]"),
                 ([chain, "--leaf", self.tmp / "leaf.pem"], 2, "", "--leaf goes with --key")]
        for args, status, stdout, stderr in cases:
            with self.subTest(args=args):
                result = subprocess.run([PYTHON, CHECK, *args], capture_output=True, text=True)
                self.assertEqual((result.returncode, result.stdout), (status, stdout), result.stderr)
                self.assertIn(stderr, result.stderr)
                # A usage error: what is wrong, the usage line and where to read more.
                self.assertEqual(len(result.stderr.splitlines()), {0: 0, 1: 1, 2: 3}[status], result.stderr)
                self.assertNotIn("Traceback", result.stderr)


    def test_a_p12s_signer_is_the_certificate_of_its_key_wherever_it_stands(self):
        """A .p12 holds its certificates in no order, and not every tool marks
        the key's: the one with the key is judged, alone, and written out."""
        certs = self.tmp / "p12-certs.pem"
        certs.write_bytes(self.intermediate.pem() + self.signer.pem())
        public, leaf = self.tmp / "p12-public.pem", self.tmp / "p12-leaf.pem"
        public.write_bytes(self.signer.public_key_pem())
        result = subprocess.run([PYTHON, CHECK, certs, "--key", public, "--leaf", leaf], capture_output=True,
                                text=True)
        self.assertEqual((result.returncode, result.stdout), (0, "2031-05-06\n"), result.stderr)
        self.assertEqual(leaf.read_bytes(), self.signer.pem())


if __name__ == "__main__":
    unittest.main()
