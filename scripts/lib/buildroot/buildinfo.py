"""launcher.buildinfo: what a package was built from, in the shape of
Debian's .buildinfo (deb822), beside the archives. No wall-clock time goes
in it, so that the same build writes the same bytes."""

import hashlib
import re
import subprocess
from datetime import timezone
from pathlib import Path

from reproducible_tar import EPOCH

from . import root as roots

# The field that names the root file a release was built in, which
# 'scripts/build-root --import FILE --release launcher.buildinfo' accepts.
ROOT_FILE = "Build-Root-File-Sha256"


class BuildinfoError(Exception):
    pass


def commit(checkout: Path) -> str:
    """The checkout's commit, marked when tracked files have changed since;
    'unknown' outside a git checkout, or where git is not installed (a
    release unpacked from an archive on a fresh machine)."""
    try:
        head = subprocess.run(["git", "-C", checkout, "rev-parse", "HEAD"], capture_output=True, text=True)
    except FileNotFoundError:
        return "unknown"
    if head.returncode != 0:
        return "unknown"
    changed = subprocess.run(["git", "-C", checkout, "diff", "--quiet", "HEAD", "--"]).returncode != 0
    return head.stdout.strip() + (" (with uncommitted changes)" if changed else "")


def signer(chain: Path) -> list[tuple[str, str]]:
    """The signing certificate, the first in the PEM file `chain`: its SHA-256
    fingerprint as openssl prints it (x509 -fingerprint -sha256), subject
    and validity."""
    # Only a signed package gets here, and signing installs python3-cryptography.
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes

    text = chain.read_bytes()
    start, end = text.find(b"-----BEGIN CERTIFICATE-----"), text.find(b"-----END CERTIFICATE-----")
    if start < 0 or end < start:
        raise BuildinfoError(f"{chain} holds no PEM certificate (-----BEGIN CERTIFICATE-----)")
    try:
        certificate = x509.load_pem_x509_certificate(text[start:end + len(b"-----END CERTIFICATE-----")])
    except ValueError as error:
        raise BuildinfoError(f"cannot read the first certificate in {chain}: {error}")

    def moment(name: str) -> str:
        # cryptography 42 added the _utc forms and deprecated the others; Debian 12 has 38.
        when = getattr(certificate, f"{name}_utc", None) or getattr(certificate, name).replace(tzinfo=timezone.utc)
        return when.strftime("%Y-%m-%dT%H:%M:%SZ")

    fingerprint = certificate.fingerprint(hashes.SHA256()).hex().upper()
    # A name may hold any character; a record's field holds one line.
    subject = re.sub(r"[\x00-\x1f\x7f]", lambda control: f"\\{ord(control[0]):02x}",
                     certificate.subject.rfc4514_string())
    return [("Signed", "yes"),
            ("Signer-Fingerprint-Sha256", ":".join(fingerprint[i:i + 2] for i in range(0, len(fingerprint), 2))),
            ("Signer-Subject", subject),
            ("Signer-Not-Before", moment("not_valid_before")),
            ("Signer-Not-After", moment("not_valid_after"))]


def fields(lock, root: Path, product: tuple[str, str], checkout: Path, files: list[Path], *, root_file: str,
           chain: Path | None = None, icon: Path | None = None) -> list[tuple[str, str]]:
    """The record's fields. `root_file` is the sha256 of the root's file;
    `chain` the signer's certificates, leaf first, when the exe was signed;
    `icon` the operator's own PNG, when it was given."""
    drift = roots.drift(lock, root)
    checksums = [f"{hashlib.sha256(path.read_bytes()).hexdigest()} {path.stat().st_size} {path.name}"
                 for path in files]
    installed = [f"{name} (= {version})" for name, version in sorted(roots.versions(root).items())]
    return [
        ("Format", "1.0"),
        ("Source", product[0]),
        ("Version", product[1]),
        ("Git-Commit", commit(checkout)),
        ("Build-Suite", lock.suite),
        ("Build-Architecture", "amd64"),
        ("Snapshot", lock.snapshot or "none"),
        ("Source-Date-Epoch", str(EPOCH)),
        ("Build-Root-Origin", roots.marker_field(root, "Origin") or "unknown"),
        # Two facts: the pinned versions decide the archives' bytes; the
        # root file is what remakes this release exactly.
        (ROOT_FILE, root_file),
        ("Build-Root-Versions-Match-Lock", "no" if drift else "yes"),
        ("Build-Root-File-Matches-Lock", "yes" if root_file == lock.root_sha256 else "no"),
        *([("Build-Root-Differs", "\n" + "\n".join(drift))] if drift else []),
        *(signer(chain) if chain else [("Signed", "no")]),
        ("Icon", f"sha256 {hashlib.sha256(icon.read_bytes()).hexdigest()}" if icon else "ours"),
        ("Checksums-Sha256", "\n" + "\n".join(checksums)),
        ("Installed-Build-Depends", "\n" + ",\n".join(installed)),
    ]


def write(lock, root: Path, out: Path, product: tuple[str, str], checkout: Path, files: list[Path],
          **facts) -> None:
    def field(name: str, value: str) -> str:
        return f"{name}: {value}" if not value.startswith("\n") else name + ":" + value.replace("\n", "\n ")

    text = "".join(field(name, value) + "\n" for name, value in fields(lock, root, product, checkout, files,
                                                                         **facts))
    out.write_text(text)


def read(path: Path) -> dict[str, str]:
    """A record's fields as written, continuation lines joined by newlines."""
    try:
        text = path.read_text()
    except (OSError, UnicodeDecodeError) as error:
        raise BuildinfoError(f"cannot read the build record {path}: {getattr(error, 'strerror', None) or error}")
    found: dict[str, str] = {}
    name = None
    for line in text.splitlines():
        if line.startswith(" ") and name:
            found[name] += "\n" + line[1:]
        elif ":" in line:
            name, value = line.split(":", 1)
            found[name] = value.strip()
    return found


def root_file(path: Path) -> tuple[str, str]:
    """The suite and the root file's sha256 that a release's record names."""
    record = read(path)
    sha = record.get(ROOT_FILE, "")
    if not re.fullmatch(r"[0-9a-f]{64}", sha):
        raise BuildinfoError(f"{path} names no root file ({ROOT_FILE}): it is not a launcher.buildinfo, or "
                             "one written before releases named their root file")
    return record.get("Build-Suite", ""), sha
