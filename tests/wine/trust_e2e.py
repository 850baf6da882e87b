#!/usr/bin/env python3
"""Asks Windows' own signature check, WinVerifyTrust under Wine, about
launcher.exe signed through scripts/package's own signing step (osslsigncode,
SHA-256, a key on a PKCS#11 token, the chain with its intermediate, an RFC
3161 timestamp), unsigned, and signed with one byte changed afterwards.

Under Wine this shows that the signature's format and the exe's digest read
as Windows' API reads them. It does not show that a certificate chain is
trusted: Wine accepts a chain whose root is in no store.

Usage: trust_e2e.py [BUILD_DIR] [UNITTEST OPTIONS AND TESTS]   (the Windows build folder)
"""

import shutil
import unittest

from support.scratch import class_folder
from support.signing import TokenKit
from support.suite import BuildFolder, run_suite
from support.wine import Wine

TRUSTED = 0
TRUST_E_NOSIGNATURE = 0x800B0100
TRUST_E_BAD_DIGEST = 0x80096010


class TrustTest(unittest.TestCase):
    config: BuildFolder  # the command line's, set by run_suite

    @classmethod
    def setUpClass(cls):
        build = cls.config.build
        cls.tmp = class_folder(cls, "trust")
        cls.wine = Wine.for_class(cls, cls.tmp)
        cls.files = cls.wine.drive / "trust"
        cls.files.mkdir()
        shutil.copy(build / "e2e" / "verify_trust.exe", cls.files)
        unsigned = cls.files / "unsigned.exe"
        shutil.copy(build / "launcher.exe", unsigned)
        # A throwaway CA, token and timestamp authority; the roots are in no
        # Wine store.
        kit = TokenKit(cls.tmp / "pki")
        cls.addClassCleanup(kit.close)
        kit.sign(unsigned, cls.files / "signed.exe", "trust test")
        # One byte of code changed after signing, well inside what the digest covers.
        tampered = bytearray((cls.files / "signed.exe").read_bytes())
        middle = len(unsigned.read_bytes()) // 2
        tampered[middle] ^= 0x01
        (cls.files / "tampered.exe").write_bytes(bytes(tampered))

    def verdict(self, name: str) -> int:
        answer = self.tmp / "answer.txt"
        with open(answer, "wb") as out:
            code = self.wine.run([r"C:\trust\verify_trust.exe", rf"C:\trust\{name}"], stdout=out, timeout=120)
        self.assertEqual(code, 0, f"verify_trust.exe {name}")
        return int(answer.read_text().strip(), 16)

    def test_windows_reads_the_signature_and_the_digest(self):
        for name, expected in (("signed.exe", TRUSTED), ("unsigned.exe", TRUST_E_NOSIGNATURE),
                               ("tampered.exe", TRUST_E_BAD_DIGEST)):
            with self.subTest(name):
                self.assertEqual(f"{self.verdict(name):08x}", f"{expected:08x}")


if __name__ == "__main__":
    run_suite(BuildFolder, build="build/windows-release")
