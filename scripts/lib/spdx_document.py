#!/usr/bin/env python3
"""launcher.spdx.json: an SPDX 2.3 document of what the archives hold and of
the third-party packages, with their Debian versions, linked into each
launcher. When a flaw is announced in one of those packages, the documents
kept with past releases tell which releases hold the flawed version.

Usage: spdx_document.py OUT PRODUCT VERSION ARCHIVE...

Written inside the build root from the archives and the root's dpkg, with no
clock time: it is dated with the archives' own fixed date and named after
their sha256, so the same build writes the same bytes.
"""

import hashlib
import io
import json
import math
import re
import sys
import tarfile
import zipfile
import zlib
from datetime import datetime, timezone
from pathlib import Path
from urllib.parse import quote

import debian_archive
import third_party
from command import Command
from reproducible_tar import EPOCH

NONE = "NOASSERTION"


def members(name: str, data: bytes) -> dict[str, bytes]:
    """The files the archive called `name` holds, by name."""
    if name.endswith(".zip"):
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            return {info.filename: archive.read(info) for info in archive.infolist() if not info.is_dir()}
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:gz") as archive:
        return {entry.name: archive.extractfile(entry).read() for entry in archive.getmembers() if entry.isfile()}


def checksums(data: bytes, algorithms=("SHA256",)) -> list[dict]:
    return [{"algorithm": name, "checksumValue": hashlib.new(name.lower(), data).hexdigest()} for name in algorithms]


def element_id(kind: str, name: str) -> str:
    """An SPDX id: letters, digits, '.' and '-' only ('+' is spelt out, as in g++)."""
    return f"SPDXRef-{kind}-" + re.sub(r"[^A-Za-z0-9.-]", "-", name.replace("+", "plus"))


def codename(root: Path) -> str:
    """The root's Debian release name (bookworm), for the packages' purls."""
    for place in ("etc/os-release", "usr/lib/os-release"):
        try:
            text = (root / place).read_text()
        except OSError:
            continue
        for line in text.splitlines():
            if line.startswith("VERSION_CODENAME="):
                return line.split("=", 1)[1].strip().strip('"')
    return ""


def purl(item: third_party.Installed, release: str) -> str:
    qualifiers = f"arch={item.architecture}" + (f"&distro={release}" if release else "")
    return f"pkg:deb/debian/{quote(item.package, safe='')}@{quote(item.version, safe=':')}?{qualifiers}"


def deb_package(part: third_party.Part, item: third_party.Installed, release: str) -> dict:
    return {
        "SPDXID": element_id("Package", part.package),
        "name": item.package,
        "versionInfo": item.version,
        "summary": part.what,
        "supplier": "Organization: Debian",
        # Debian's own snapshot archive, whatever LAUNCHER_SNAPSHOT says:
        # the document names where anyone can fetch the source.
        "downloadLocation": f"{debian_archive.DEBIAN_SNAPSHOT}/package/{quote(item.source, safe='')}/"
                            f"{quote(item.source_version, safe='')}/",
        "sourceInfo": f"built by Debian from its source package {item.source} {item.source_version}",
        "filesAnalyzed": False,
        "licenseConcluded": part.licence,
        "licenseDeclared": part.licence,
        "copyrightText": NONE,
        "primaryPackagePurpose": "LIBRARY",
        "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                          "referenceLocator": purl(item, release)}],
    }


def archive_package(name: str, version: str, data: bytes, held: dict[str, bytes], summary: str) -> dict:
    """An archive, whose files are analysed: each is listed, and the SPDX
    verification code (the SHA1 of their SHA1s, sorted) covers them."""
    sha1s = "".join(sorted(hashlib.sha1(content).hexdigest() for content in held.values()))
    return {
        "SPDXID": element_id("Archive", name),
        "name": name,
        "packageFileName": name,
        "versionInfo": version,
        "summary": summary,
        "downloadLocation": NONE,
        "filesAnalyzed": True,
        "packageVerificationCode": {"packageVerificationCodeValue": hashlib.sha1(sha1s.encode()).hexdigest()},
        "checksums": checksums(data),
        "licenseConcluded": NONE,
        "licenseDeclared": NONE,
        "copyrightText": NONE,
        "primaryPackagePurpose": "ARCHIVE",
    }


class BadArchive(Exception):
    """An archive given that is not one the package makes, or cannot be read."""


def document(root: Path, product: str, version: str, archives: list[Path]) -> dict:
    by_archive = {launcher.archive: launcher for launcher in third_party.BINARIES}
    packages, files, relationships, launchers = [], [], [], []
    fingerprint = hashlib.sha256()
    for path in archives:
        launcher = by_archive.get(path.name)
        if launcher is None:
            raise BadArchive(f"{path.name} is not one of the package's archives "
                             f"({', '.join(by_archive)})")
        try:
            data = path.read_bytes()
            held = members(path.name, data)
        except (OSError, EOFError, zlib.error, zipfile.BadZipFile, tarfile.TarError) as error:
            raise BadArchive(f"cannot read {path}: {getattr(error, 'strerror', None) or error}") from None
        if launcher.name not in held:
            raise BadArchive(f"{path.name} holds no {launcher.name}")
        fingerprint.update(f"{hashlib.sha256(data).hexdigest()}  {path.name}\n".encode())
        system = "Windows" if launcher.windows else "Linux"
        machine = f" on {launcher.machine}" if launcher.machine else ""
        archive = archive_package(path.name, version, data, held, f"{product} for {system} players{machine}")
        packages.append(archive)
        relationships.append(("SPDXRef-DOCUMENT", "DESCRIBES", archive["SPDXID"]))
        for name, content in sorted(held.items()):
            file = {"SPDXID": element_id("File", f"{path.name}-{name}"), "fileName": f"./{name}",
                    "fileTypes": ["BINARY", "APPLICATION"] if name == launcher.name else ["TEXT"],
                    "checksums": checksums(content, ("SHA1", "SHA256")), "licenseConcluded": NONE,
                    "copyrightText": NONE}
            if name == launcher.name:
                file["comment"] = f"{product}'s launcher for {system}{machine}"
                launchers.append((file["SPDXID"], launcher))
            files.append(file)
            relationships.append((archive["SPDXID"], "CONTAINS", file["SPDXID"]))
    parts = {part.package: part for _, launcher in launchers for part in launcher.parts}
    versions = third_party.installed(root, list(parts))
    release = codename(root)
    packages += [deb_package(part, versions[name], release) for name, part in parts.items()]
    for launcher_id, launcher in launchers:
        relationships += [(launcher_id, "STATIC_LINK", element_id("Package", part.package)) for part in launcher.parts]
    used = {ref for part in parts.values() for ref in re.findall(r"LicenseRef-[A-Za-z0-9.-]+", part.licence)}
    slug = re.sub(r"[^A-Za-z0-9.-]+", "-", f"{product}-{version}")
    return {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": f"{product} {version}",
        "documentNamespace": f"https://spdx.org/spdxdocs/{slug}-{fingerprint.hexdigest()}",
        "creationInfo": {
            # The archives' own date: a clock's would make every build's document differ.
            "created": datetime.fromtimestamp(EPOCH, timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
            "creators": ["Tool: scripts/package"],
            "comment": "Dated with the archives' fixed date, as its bytes depend only on the sources and the build "
                       "root. Versions are those of the build root's dpkg.",
        },
        "packages": packages,
        "files": files,
        "hasExtractedLicensingInfos": [
            {"licenseId": ref, "name": name, "extractedText": text, "comment": comment}
            for ref, (name, text, comment) in sorted(third_party.LICENCE_REFS.items()) if ref in used],
        "relationships": [{"spdxElementId": element, "relationshipType": kind, "relatedSpdxElement": related}
                          for element, kind, related in relationships],
    }


def write(root: Path, out: Path, product: str, version: str, archives: list[Path]) -> None:
    out.write_text(json.dumps(document(root, product, version, archives), indent=2, sort_keys=True) + "\n")


def main(args: list[str], root: Path = Path("/")) -> int:
    command = Command(__doc__)
    args, _ = command.parse(args, 4, math.inf)
    try:
        write(root, Path(args[0]), args[1], args[2], [Path(name) for name in args[3:]])
    except (BadArchive, third_party.Missing) as error:
        return command.fail(str(error))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
