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
import subprocess
import sys
import tempfile
from pathlib import Path

DIGESTS = {"2.16.840.1.101.3.4.2.1": "sha256", "2.16.840.1.101.3.4.2.2": "sha384",
           "2.16.840.1.101.3.4.2.3": "sha512", "1.3.14.3.2.26": "sha1"}
MESSAGE_DIGEST = "1.2.840.113549.1.9.4"
RFC3161_TIMESTAMP = "1.3.6.1.4.1.311.3.3.1"


class Refused(Exception):
    pass


def element(data: bytes, at: int):
    """(tag, start of content, end) of the DER element at `at`."""
    tag, length, at = data[at], data[at + 1], at + 2
    if length & 0x80:
        count = length & 0x7F
        length, at = int.from_bytes(data[at:at + count], "big"), at + count
    if at + length > len(data):
        raise Refused("the signature is cut short")
    return tag, at, at + length


def children(data: bytes, start: int, end: int):
    """[(tag, content start, end, element start)] inside a constructed element."""
    found = []
    while start < end:
        tag, content, after = element(data, start)
        found.append((tag, content, after, start))
        start = after
    return found


def oid(data: bytes) -> str:
    parts, value = [], 0
    for byte in data:
        value = value << 7 | byte & 0x7F
        if not byte & 0x80:
            parts.append(value)
            value = 0
    first = min(parts[0] // 40, 2)
    return ".".join(map(str, [first, parts[0] - 40 * first, *parts[1:]]))


def attributes(data: bytes, start: int, end: int) -> dict:
    """{OID: first value's (content start, end, element start)} of a SET OF Attribute."""
    found = {}
    for _, content, after, _ in children(data, start, end):
        (_, oid_start, oid_end, _), (_, values, values_end, _) = children(data, content, after)[:2]
        _, value, value_end, value_at = children(data, values, values_end)[0]
        found[oid(data[oid_start:oid_end])] = (value, value_end, value_at)
    return found


def digest_info(data: bytes, start: int, end: int):
    """(hash name, digest) of a DigestInfo-shaped SEQUENCE {AlgorithmIdentifier, OCTET STRING}."""
    (_, alg, alg_end, _), (_, value, value_end, _) = children(data, start, end)[:2]
    _, name, name_end, _ = children(data, alg, alg_end)[0]
    algorithm = oid(data[name:name_end])
    if algorithm not in DIGESTS:
        raise Refused(f"unknown digest algorithm {algorithm}")
    return DIGESTS[algorithm], data[value:value_end]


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
    return covered, blob[:element(blob, 0)[2]]


def certificate_identity(certificate: bytes):
    """(issuer, serial) element bytes of a DER certificate."""
    _, outer, outer_end = element(certificate, 0)
    _, tbs, tbs_end, _ = children(certificate, outer, outer_end)[0]
    fields = children(certificate, tbs, tbs_end)
    if fields[0][0] == 0xA0:  # explicit version
        fields = fields[1:]
    serial, issuer = fields[0], fields[2]
    return certificate[issuer[3]:issuer[2]], certificate[serial[1]:serial[2]]


def openssl(*args, data=None) -> bytes:
    result = subprocess.run(["openssl", *args], input=data, capture_output=True)
    if result.returncode != 0:
        raise Refused(f"openssl {args[0]}: {result.stderr.decode(errors='replace').strip()}")
    return result.stdout


def check(exe_path: Path, certs: Path, timestamp: bool) -> None:
    covered, signature = pe_parts(exe_path.read_bytes())
    _, top, top_end = element(signature, 0)
    _, content, end, _ = children(signature, top, top_end)[1]  # [0] EXPLICIT SignedData
    signed_data = children(signature, *children(signature, content, end)[0][1:3])
    encapsulated = signed_data[2]
    _, indirect, indirect_end, _ = children(signature, encapsulated[1], encapsulated[2])[1]
    _, spc, spc_end, _ = children(signature, indirect, indirect_end)[0]
    _, info, info_end, _ = children(signature, spc, spc_end)[1]
    name, signed_digest = digest_info(signature, info, info_end)
    if hashlib.new(name, covered).digest() != signed_digest:
        raise Refused("the signed digest is not the exe's own")

    signer = children(signature, *children(signature, *signed_data[-1][1:3])[0][1:3])
    _, sid, sid_end, _ = signer[1]
    issuer, serial = children(signature, sid, sid_end)[:2]
    leaf = openssl("x509", "-in", str(certs), "-outform", "DER")
    if (signature[issuer[3]:issuer[2]], signature[serial[1]:serial[2]]) != certificate_identity(leaf):
        raise Refused(f"the signer is not the first certificate in {certs}")
    signed_attrs = next(part for part in signer if part[0] == 0xA0)
    found = attributes(signature, signed_attrs[1], signed_attrs[2])
    if MESSAGE_DIGEST not in found:
        raise Refused("the signature holds no message digest")
    value, value_end, _ = found[MESSAGE_DIGEST]
    if hashlib.new(name, signature[spc:spc_end]).digest() != signature[value:value_end]:
        raise Refused("the signed attributes do not cover the signed digest")
    # The signature is over the attributes' DER as a SET, not as [0].
    attrs_der = b"\x31" + signature[signed_attrs[3] + 1:signed_attrs[2]]
    index = signer.index(signed_attrs)
    _, value, value_end, _ = signer[index + 2]
    signature_value = signature[value:value_end]
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        (work / "attrs").write_bytes(attrs_der)
        (work / "signature").write_bytes(signature_value)
        (work / "key.pem").write_bytes(openssl("x509", "-in", str(certs), "-pubkey", "-noout"))
        result = subprocess.run(["openssl", "dgst", f"-{name}", "-verify", str(work / "key.pem"), "-signature",
                                 str(work / "signature"), str(work / "attrs")], capture_output=True)
        if result.returncode != 0:
            raise Refused(f"the signature was not made by the key of the first certificate in {certs}")

    if timestamp:
        unsigned = next((part for part in signer if part[0] == 0xA1), None)
        found = attributes(signature, unsigned[1], unsigned[2]) if unsigned else {}
        if RFC3161_TIMESTAMP not in found:
            raise Refused("the signature carries no RFC 3161 timestamp")
        _, token, token_end = element(signature, found[RFC3161_TIMESTAMP][2])
        _, content, end, _ = children(signature, token, token_end)[1]
        tst_signed = children(signature, *children(signature, content, end)[0][1:3])
        _, explicit, explicit_end, _ = children(signature, *tst_signed[2][1:3])[1]
        _, tst, tst_end, _ = children(signature, explicit, explicit_end)[0]  # OCTET STRING of TSTInfo
        _, info, info_end, _ = children(signature, *children(signature, tst, tst_end)[0][1:3])[2]
        imprint_name, imprint = digest_info(signature, info, info_end)
        if hashlib.new(imprint_name, signature_value).digest() != imprint:
            raise Refused("the timestamp is not over this signature")


def main() -> int:
    args = sys.argv[1:]
    timestamp = "--timestamp" in args
    args = [arg for arg in args if arg != "--timestamp"]
    if len(args) != 2:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    try:
        check(Path(args[0]), Path(args[1]), timestamp)
    except Refused as refusal:
        print(refusal, file=sys.stderr)
        return 1
    except (IndexError, ValueError, StopIteration):
        print("the signature is malformed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
