#!/usr/bin/env python3
"""Checks a signing certificate before anything is built, for what Windows
would refuse in the signature made with it: that each certificate in
CERTS.pem is valid now, that the first is the signer's and may sign code,
and that each one after it issued the one before. With --key, the
certificates are a .p12's, in no order: the one whose key is PUBLIC.pem
(the .p12's own) is the signer's, and it alone is judged; with --leaf it is
written to LEAF.pem too.

Usage: check_certificate.py CERTS.pem [--key PUBLIC.pem [--leaf LEAF.pem]]

Prints the first certificate's last day (YYYY-MM-DD) and exits 0, or says
what is wrong in one line and exits 1.
"""

import datetime
import sys
from pathlib import Path

from cryptography import x509
from cryptography.exceptions import InvalidSignature, UnsupportedAlgorithm
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa
from cryptography.x509.oid import ExtendedKeyUsageOID

from command import Command

PURPOSES = {ExtendedKeyUsageOID.SERVER_AUTH: "serverAuth", ExtendedKeyUsageOID.CLIENT_AUTH: "clientAuth",
            ExtendedKeyUsageOID.EMAIL_PROTECTION: "emailProtection", ExtendedKeyUsageOID.TIME_STAMPING: "timeStamping",
            ExtendedKeyUsageOID.OCSP_SIGNING: "OCSPSigning", x509.ObjectIdentifier("2.5.29.37.0"): "anyExtendedKeyUsage"}
PUBLIC = (serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)


class Refused(Exception):
    pass


def name(certificate: x509.Certificate) -> str:
    return certificate.subject.rfc4514_string() or "no subject"


def bounds(certificate: x509.Certificate) -> tuple[datetime.datetime, datetime.datetime]:
    """Its first and last moment, in UTC (the _utc properties are cryptography 42's; Debian 12 has 38)."""
    if hasattr(certificate, "not_valid_after_utc"):
        return certificate.not_valid_before_utc, certificate.not_valid_after_utc
    utc = datetime.timezone.utc
    return certificate.not_valid_before.replace(tzinfo=utc), certificate.not_valid_after.replace(tzinfo=utc)


def extension(certificate: x509.Certificate, kind):
    try:
        return certificate.extensions.get_extension_for_class(kind).value
    except x509.ExtensionNotFound:
        return None


def issued(issuer: x509.Certificate, subject: x509.Certificate) -> bool:
    """Whether `issuer` signed `subject`: its name, and its key over the signature."""
    if subject.issuer != issuer.subject:
        return False
    key = issuer.public_key()
    try:
        if isinstance(key, rsa.RSAPublicKey):
            key.verify(subject.signature, subject.tbs_certificate_bytes, padding.PKCS1v15(),
                       subject.signature_hash_algorithm)
        elif isinstance(key, ec.EllipticCurvePublicKey):
            key.verify(subject.signature, subject.tbs_certificate_bytes, ec.ECDSA(subject.signature_hash_algorithm))
        else:
            key.verify(subject.signature, subject.tbs_certificate_bytes)
    except (InvalidSignature, UnsupportedAlgorithm, TypeError, ValueError):
        return False
    return True


def signer_of(certificates: list[x509.Certificate], key) -> list[x509.Certificate]:
    """The certificate of a .p12 that `key` is the key of, alone: a .p12
    holds its certificates in no order, and not every tool marks which one
    goes with the key."""
    if not certificates:
        return []
    mine = [certificate for certificate in certificates
            if certificate.public_key().public_bytes(*PUBLIC) == key.public_bytes(*PUBLIC)]
    if not mine:
        raise Refused(f"its key does not match its certificate ({name(certificates[0])}); export the .p12 again "
                      "from the key and the certificate made for it")
    return mine[:1]


def check(certificates: list[x509.Certificate], key=None, now: datetime.datetime = None) -> str:
    """The signer's last day, or Refused with what is wrong."""
    if key is not None:
        certificates = signer_of(certificates, key)
    if not certificates:
        raise Refused("no certificate in it; give your certificate first, then the CA's intermediates (PEM)")
    now = now or datetime.datetime.now(datetime.timezone.utc)
    signer = certificates[0]
    # Windows checks every certificate of the chain at the signing time when
    # there is no timestamp, and at the timestamp's when there is: either
    # way now, as the signature is made now.
    for index, certificate in enumerate(certificates):
        which = "the certificate" if index == 0 else f"certificate {index + 1} ({name(certificate)})"
        first, last = bounds(certificate)
        if now > last:
            raise Refused(f"{which} expired on {last:%Y-%m-%d}; Windows refuses what it signs now: "
                          "sign with a renewed one")
        if now < first:
            raise Refused(f"{which} is valid only from {first:%Y-%m-%d %H:%M} UTC; Windows refuses what it signs "
                          "before then (is this machine's clock right?)")
    # Windows and osslsigncode verify take a certificate without the
    # extension as good for any use (RFC 5280), so it is let through. One
    # with it must name code signing, as signtool picks only such; with
    # anyExtendedKeyUsage instead, osslsigncode verify fails the signature.
    usage = extension(signer, x509.ExtendedKeyUsage)
    if usage is not None and ExtendedKeyUsageOID.CODE_SIGNING not in usage:
        purposes = ", ".join(PURPOSES.get(oid, oid.dotted_string) for oid in usage)
        raise Refused(f"the certificate is not for code signing (its extended key usage is {purposes}); "
                      "Windows needs codeSigning in it: ask your CA for a code-signing certificate")
    for index in range(1, len(certificates)):
        if not issued(certificates[index], certificates[index - 1]):
            raise Refused(f"the certificates are out of order: certificate {index + 1} "
                          f"({name(certificates[index])}) did not issue certificate {index} "
                          f"({name(certificates[index - 1])}); put yours first, then each one's issuer")
    return f"{bounds(signer)[1]:%Y-%m-%d}"


def load(certs: Path) -> list[x509.Certificate]:
    data = certs.read_bytes()
    if b"-----BEGIN CERTIFICATE-----" not in data:
        return []
    try:
        return x509.load_pem_x509_certificates(data)
    except AttributeError:  # before cryptography 39, one at a time
        marker = b"-----END CERTIFICATE-----"
        return [x509.load_pem_x509_certificate(part + marker) for part in data.split(marker)
                if b"-----BEGIN CERTIFICATE-----" in part]


def main() -> int:
    command = Command(__doc__)
    (certs,), given = command.parse(sys.argv[1:], 1, options=("--key", "--leaf"))
    if "--leaf" in given and "--key" not in given:
        command.usage_error("--leaf goes with --key")
    try:
        key = serialization.load_pem_public_key(Path(given["--key"]).read_bytes()) if "--key" in given else None
        certificates = load(Path(certs))
        print(check(certificates, key))
        if "--leaf" in given:
            Path(given["--leaf"]).write_bytes(signer_of(certificates, key)[0].public_bytes(serialization.Encoding.PEM))
    except Refused as refusal:
        print(refusal, file=sys.stderr)
        return 1
    except (OSError, ValueError) as error:
        print(f"cannot read its certificates ({error})", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
