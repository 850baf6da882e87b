#!/usr/bin/env python3
"""Checks an Authenticode-signed exe before it ships, without trusting any
root: that the signed digest is the file's own, that the signature was made
by the key of the first certificate in CERTS.pem, and, with --timestamp, that
an RFC 3161 timestamp over that signature is attached. The chain up to a
public root is Windows' business and is not judged here.

Usage: check_signature.py SIGNED.exe CERTS.pem [--timestamp]

Prints what is wrong and exits 1, or exits 0 silently.
"""

import hashlib
import sys
from pathlib import Path

from asn1crypto import algos, cms, core, pem, tsp, x509
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa
from cryptography.hazmat.primitives.serialization import load_der_public_key

from command import Command

DIGESTS = {"sha256", "sha384", "sha512", "sha1"}
RFC3161_TIMESTAMP = "1.3.6.1.4.1.311.3.3.1"


class Refused(Exception):
    pass


class SpcAttributeTypeAndOptionalValue(core.Sequence):
    _fields = [("type", core.ObjectIdentifier), ("value", core.Any, {"optional": True})]


class SpcIndirectDataContent(core.Sequence):
    """What Authenticode signs: the exe's digest (SpcIndirectDataContent in
    Microsoft's Authenticode PE format)."""
    _fields = [("data", SpcAttributeTypeAndOptionalValue), ("message_digest", algos.DigestInfo)]


def digest_name(algorithm: algos.DigestAlgorithm) -> str:
    name = algorithm["algorithm"].native
    if name not in DIGESTS:
        raise Refused(f"unknown digest algorithm {algorithm['algorithm'].dotted}")
    return name


def pe_parts(exe: bytes):
    """The file without what Authenticode leaves out of its digest, and the signature."""
    header = int.from_bytes(exe[0x3C:0x40], "little")
    if exe[:2] != b"MZ" or exe[header:header + 4] != b"PE\0\0":
        raise Refused("not a PE file")
    optional = header + 24
    magic = int.from_bytes(exe[optional:optional + 2], "little")
    checksum = optional + 64
    directory = optional + (144 if magic == 0x20B else 128)  # the security entry
    offset = int.from_bytes(exe[directory:directory + 4], "little")
    size = int.from_bytes(exe[directory + 4:directory + 8], "little")
    if not offset or not size:
        raise Refused("the exe carries no signature")
    covered = exe[:checksum] + exe[checksum + 4:directory] + exe[directory + 8:offset] + exe[offset + size:]
    # WIN_CERTIFICATE: length, revision, type, then the PKCS#7 blob.
    blob = exe[offset + 8:offset + size]
    return covered, blob


def signed_data(blob: bytes) -> cms.SignedData:
    info = cms.ContentInfo.load(blob)
    if info["content_type"].native != "signed_data":
        raise Refused("the signature is malformed")
    return info["content"]


def leaf_certificate(certs: Path) -> x509.Certificate:
    """The first certificate in a PEM file."""
    for _, _, der in pem.unarmor(certs.read_bytes(), multiple=True):
        return x509.Certificate.load(der)
    raise Refused(f"no certificate in {certs}")


def verify(certificate: x509.Certificate, signature: bytes, data: bytes, name: str) -> bool:
    key = load_der_public_key(certificate.public_key.dump())
    digest = getattr(hashes, name.upper())()
    try:
        if isinstance(key, rsa.RSAPublicKey):
            key.verify(signature, data, padding.PKCS1v15(), digest)
        elif isinstance(key, ec.EllipticCurvePublicKey):
            key.verify(signature, data, ec.ECDSA(digest))
        else:
            return False
    except InvalidSignature:
        return False
    return True


def check(exe_path: Path, certs: Path, timestamp: bool) -> None:
    covered, blob = pe_parts(exe_path.read_bytes())
    signed = signed_data(blob)
    content = signed["encap_content_info"]["content"]
    indirect = content.parse(SpcIndirectDataContent)
    name = digest_name(indirect["message_digest"]["digest_algorithm"])
    if hashlib.new(name, covered).digest() != indirect["message_digest"]["digest"].native:
        raise Refused("the signed digest is not the exe's own")

    signer = signed["signer_infos"][0]
    leaf = leaf_certificate(certs)
    sid = signer["sid"].chosen
    if (not isinstance(sid, cms.IssuerAndSerialNumber) or sid["issuer"] != leaf.issuer
            or sid["serial_number"].native != leaf.serial_number):
        raise Refused(f"the signer is not the first certificate in {certs}")
    attributes = {attribute["type"].native: attribute["values"][0] for attribute in signer["signed_attrs"]}
    if "message_digest" not in attributes:
        raise Refused("the signature holds no message digest")
    # The signed attributes' digest is over the content's value, without its
    # tag and length.
    if hashlib.new(name, indirect.contents).digest() != attributes["message_digest"].native:
        raise Refused("the signed attributes do not cover the signed digest")
    signature_value = signer["signature"].native
    # The signature is over the attributes' DER as a SET, not as [0].
    signed_attrs = cms.CMSAttributes(signer["signed_attrs"]).untag().dump(force=True)
    if not verify(leaf, signature_value, signed_attrs, name):
        raise Refused(f"the signature was not made by the key of the first certificate in {certs}")

    if timestamp:
        token = None
        for attribute in signer["unsigned_attrs"] or []:
            if attribute["type"].dotted == RFC3161_TIMESTAMP:
                token = attribute["values"][0]
        if token is None:
            raise Refused("the signature carries no RFC 3161 timestamp")
        stamp = signed_data(token.dump())
        info = stamp["encap_content_info"]["content"].parsed
        if not isinstance(info, tsp.TSTInfo):
            raise Refused("the signature is malformed")
        imprint = info["message_imprint"]
        if hashlib.new(digest_name(imprint["hash_algorithm"]), signature_value).digest() != imprint[
                "hashed_message"].native:
            raise Refused("the timestamp is not over this signature")


def main() -> int:
    args, given = Command(__doc__).parse(sys.argv[1:], 2, flags=("--timestamp",))
    try:
        check(Path(args[0]), Path(args[1]), "--timestamp" in given)
    except Refused as refusal:
        print(refusal, file=sys.stderr)
        return 1
    except (IndexError, KeyError, TypeError, ValueError):
        print("the signature is malformed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
