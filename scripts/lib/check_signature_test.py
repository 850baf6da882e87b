#!/usr/bin/env python3
"""Checks check_signature.py on its own, as scripts/package runs it: on
launcher.exe signed through the package's signing step (a key on a token, a
timestamp), and on copies of it each changed in one way after signing. These
are made here byte by byte, not through osslsigncode, which would refuse most
of them before the module ever saw them.

Usage: check_signature_test.py [BUILD_DIR] [UNITTEST OPTIONS AND TESTS]   (the Windows build folder)
"""

import hashlib
import struct
import subprocess
import unittest
from pathlib import Path

from asn1crypto import algos, cms, core, pem, x509

from support.scratch import class_folder
from support.signing import TokenKit, quiet
from support.suite import BuildFolder, run_suite

CHECK = Path(__file__).resolve().with_name("check_signature.py")
PYTHON = Path(__file__).resolve().with_name("python")


class SpcIndirectDataContent(core.Sequence):
    """What Authenticode signs, as far as the exe's digest."""
    _fields = [("data", core.Any), ("message_digest", algos.DigestInfo)]


def security_entry(exe: bytes) -> int:
    """Where the PE's security directory entry (offset, size) is."""
    header = int.from_bytes(exe[0x3C:0x40], "little")
    optional = header + 24
    magic = int.from_bytes(exe[optional:optional + 2], "little")
    return optional + (144 if magic == 0x20B else 128)


def covered_digest(exe: bytes) -> bytes:
    """The exe's SHA-256 Authenticode digest: of all but the checksum, the
    security entry and the certificate table."""
    entry = security_entry(exe)
    offset = struct.unpack_from("<I", exe, entry)[0]
    checksum = int.from_bytes(exe[0x3C:0x40], "little") + 24 + 64
    return hashlib.sha256(exe[:checksum] + exe[checksum + 4:entry] + exe[entry + 8:offset]).digest()


def signature_of(exe: bytes) -> bytes:
    """The PKCS#7 blob of the exe's one WIN_CERTIFICATE."""
    offset, size = struct.unpack_from("<II", exe, security_entry(exe))
    return exe[offset + 8:offset + size]


def with_signature(exe: bytes, blob: bytes) -> bytes:
    """The exe with `blob` in place of its signature: the certificate table,
    which signing appends at the very end, written anew."""
    entry = security_entry(exe)
    offset = struct.unpack_from("<I", exe, entry)[0]
    table = struct.pack("<IHH", 8 + len(blob), 0x0200, 0x0002) + blob
    table += bytes(-len(table) % 8)
    return exe[:entry] + struct.pack("<II", offset, len(table)) + exe[entry + 8:offset] + table


def replaced_once(data: bytes, old: bytes, new: bytes) -> bytes:
    """`data` with the one occurrence of `old` replaced by `new`."""
    assert data.count(old) == 1, "the bytes to change occur once"
    return data.replace(old, new)


def first_signer(blob: bytes):
    info = cms.ContentInfo.load(blob)
    return info, info["content"]["signer_infos"][0]


class CheckSignatureTest(unittest.TestCase):
    config: BuildFolder  # the command line's, set by run_suite

    @classmethod
    def setUpClass(cls):
        build = cls.config.build
        cls.tmp = class_folder(cls, "check-signature")
        cls.kit = TokenKit(cls.tmp / "pki")
        cls.addClassCleanup(cls.kit.close)
        cls.unsigned = (build / "launcher.exe").read_bytes()
        # Two signatures of the same exe: another description makes another
        # signature value, and so another timestamp.
        for name in ("signed", "other"):
            cls.kit.sign(build / "launcher.exe", cls.tmp / f"{name}.exe", f"check test {name}")
        cls.signed = (cls.tmp / "signed.exe").read_bytes()
        cls.other = (cls.tmp / "other.exe").read_bytes()

    def check(self, exe: bytes, certs: Path = None, timestamp=True) -> subprocess.CompletedProcess:
        path = self.tmp / "checked.exe"
        path.write_bytes(exe)
        return subprocess.run([str(PYTHON), str(CHECK), str(path), str(certs or self.kit.chain),
                               *(["--timestamp"] if timestamp else [])], capture_output=True, text=True)

    def certificate_for_signer_key(self, name: str, issuer: str, serial: int) -> Path:
        """A chain whose first certificate is for the signer's own key and
        name, issued by `issuer` with `serial`."""
        work = self.kit.work
        quiet("openssl", "x509", "-req", "-in", work / "signer.csr", "-CA", work / f"{issuer}.pem", "-CAkey",
              work / f"{issuer}.key", "-set_serial", str(serial), "-days", "3", "-extfile", work / "ext.cnf",
              "-extensions", "signer", "-out", work / f"{name}.pem")
        chain = work / f"{name}-chain.pem"
        chain.write_text((work / f"{name}.pem").read_text() + (work / f"{issuer}.pem").read_text())
        return chain

    def test_the_signed_exe_passes(self):
        blob = signature_of(self.signed)
        info, signer = first_signer(blob)
        signer["unsigned_attrs"] = None
        unstamped = with_signature(self.signed, info.dump())
        # Written anew unchanged, the signature still passes: what the cases
        # of the next test change is all that they change.
        cases = [("as signed", self.signed, True), ("written anew", with_signature(self.signed, blob), True),
                 ("no timestamp asked for", self.signed, False), ("none carried, none asked for", unstamped, False)]
        for name, exe, timestamp in cases:
            with self.subTest(name):
                result = self.check(exe, timestamp=timestamp)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
        result = self.check(unstamped)
        self.assertEqual((result.returncode, result.stderr.strip()),
                         (1, "the signature carries no RFC 3161 timestamp"))

    def test_each_change_after_signing_is_refused_naming_it(self):
        blob = signature_of(self.signed)
        info, signer = first_signer(blob)

        # A bit of the signature value flipped.
        value = signer["signature"].native
        bad_signature = with_signature(self.signed, replaced_once(blob, value, bytes([value[0] ^ 0x01]) + value[1:]))

        # One byte of code changed, well inside what the digest covers.
        tampered = bytearray(self.signed)
        tampered[len(self.unsigned) // 2] ^= 0x01
        tampered = bytes(tampered)

        # The same change with the signed digest made the changed exe's, as
        # osslsigncode computes it: the digest no longer matches the one the
        # signed attributes hold.
        content = cms.ContentInfo.load(blob)["content"]["encap_content_info"]["content"]
        digest = content.parse(SpcIndirectDataContent)["message_digest"]["digest"].native
        self.assertEqual(covered_digest(self.signed), digest)
        redigested = with_signature(tampered, replaced_once(blob, digest, covered_digest(tampered)))

        # The first certificate for the signer's own key and name by the same
        # issuer, with another serial; and with the signer's serial by another.
        leaf = x509.Certificate.load(pem.unarmor((self.kit.work / "signer.pem").read_bytes())[2])
        reissued = self.certificate_for_signer_key("reissued", "intermediate", leaf.serial_number + 1)
        elsewhere = self.certificate_for_signer_key("elsewhere", "tsa-root", leaf.serial_number)

        # The timestamp of the other signature, over that one's value.
        _, other_signer = first_signer(signature_of(self.other))
        signer["unsigned_attrs"] = other_signer["unsigned_attrs"]
        moved_stamp = with_signature(self.signed, info.dump())

        # Checked without --timestamp where the timestamp is not the point:
        # over another signature value it would refuse the exe on its own.
        cases = [("signature bit flipped", bad_signature, None, False,
                  "the signature was not made by the key of the first certificate in {certs}"),
                 ("code changed", tampered, None, False, "the signed digest is not the exe's own"),
                 ("code changed, signed digest made its", redigested, None, False,
                  "the signed attributes do not cover the signed digest"),
                 ("certificate re-issued for the same key", self.signed, reissued, True,
                  "the signer is not the first certificate in {certs}"),
                 ("signer's serial from another issuer", self.signed, elsewhere, True,
                  "the signer is not the first certificate in {certs}"),
                 ("timestamp of another signature", moved_stamp, None, True,
                  "the timestamp is not over this signature")]
        for name, exe, certs, timestamp, refusal in cases:
            with self.subTest(name):
                result = self.check(exe, certs, timestamp)
                self.assertEqual((result.returncode, result.stderr.strip()),
                                 (1, refusal.format(certs=certs or self.kit.chain)))

if __name__ == "__main__":
    run_suite(BuildFolder, build="build/windows-release")
