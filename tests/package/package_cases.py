"""What the package suites share: an operator's address, the archives
read back, signers and the exe's icons, and a case class that packs a fresh
copy of the checkout once for all its tests."""

import contextlib
import hashlib
import re
import socket
import subprocess
import tarfile
import unittest
import zipfile
from pathlib import Path

from buildroot import lock as locks, root as roots
# A PNG writer with no dependencies, and the one choice of ImageMagick's command.
from make_icon import imagemagick, png
from root_cases import field
from support.build import identity
from support.packaging import Checkout, copy_tree, package
from support.pe import icon_images, png_size
from support.scratch import class_folder
from support.suite import run_suite

ADDRESS = "https://gra.example:8443"


def zip_entries(path: Path):
    with zipfile.ZipFile(path) as archive:
        return {info.filename: archive.read(info) for info in archive.infolist()}


def tar_entries(path: Path):
    with tarfile.open(path) as archive:
        return {member.name: archive.extractfile(member).read() for member in archive.getmembers()}


def sha256(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()


def exe_icons(exe_bytes: bytes, work: Path):
    """The exe's icon group as (side, PNG bytes) pairs, in the group's order."""
    exe = work / "icon-probe.exe"
    exe.write_bytes(exe_bytes)
    return [((png_size(image) or (None,))[0], image) for image in icon_images(exe)]


def pixels(image: bytes, work: Path):
    """{(x, y): "#RRGGBBAA"} of a PNG, read by ImageMagick."""
    (work / "pixels.png").write_bytes(image)
    text = subprocess.run([imagemagick(), str(work / "pixels.png"), "-depth", "8", "txt:-"], capture_output=True,
                          text=True, check=True).stdout
    return {(int(x), int(y)): colour for x, y, colour in re.findall(r"^(\d+),(\d+): \S+\s+(#[0-9A-F]{8})", text, re.M)}


def two_colour_png(path: Path, width: int, height: int):
    """Red over blue, halves: enough to see that the icon comes from it, upright."""
    path.write_bytes(png(width, [bytes([255, 0, 0, 255] * width) if y < height // 2
                                 else bytes([0, 0, 255, 255] * width) for y in range(height)]))


def make_signer(keys: Path) -> None:
    """A self-signed signer.p12 with its cert.pem, and its password in a file
    of mode 600; signer-legacy.p12 holds the same in the RC2-40 format of
    OpenSSL 1.x."""
    keys.mkdir()
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=Launcher test signer", "-keyout", keys / "key.pem", "-out", keys / "cert.pem"],
                   check=True, capture_output=True)
    for name, legacy in (("signer.p12", []), ("signer-legacy.p12", ["-legacy"])):
        subprocess.run(["openssl", "pkcs12", "-export", *legacy, "-inkey", keys / "key.pem", "-in", keys / "cert.pem",
                        "-out", keys / name, "-passout", "pass:throwaway-secret"], check=True, capture_output=True)
    (keys / "password").write_text("throwaway-secret")
    (keys / "password").chmod(0o600)


def fingerprint(certificate: Path) -> str:
    """A certificate's SHA-256 fingerprint, as openssl prints it."""
    shown = subprocess.run(["openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", str(certificate)],
                           capture_output=True, text=True, check=True).stdout
    return shown.strip().split("=", 1)[1]


def signer_record(buildinfo: Path) -> tuple[str, str, str]:
    """What the build record says of the exe's signature: signed, by whom."""
    return field(buildinfo, "Signed"), field(buildinfo, "Signer-Fingerprint-Sha256"), field(buildinfo, "Signer-Subject")


def socket_port() -> int:
    """A port on 127.0.0.1 that nothing listens on."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def processes():
    """{pid: (argv, environment block)} of every process now running. A
    process caught in exec (its arguments empty or changed between two reads)
    is left to the next sample, so that the environment is always the one of
    the program its arguments name."""
    found = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            with contextlib.suppress(OSError):
                argv = (entry / "cmdline").read_bytes()
                environment = (entry / "environ").read_bytes()
                if argv and argv == (entry / "cmdline").read_bytes():
                    found[int(entry.name)] = argv.split(b"\0"), environment
    return found


class PackedCase(unittest.TestCase):
    """A fresh copy of the checkout, packed once for the class: the tree,
    the output, the ZIP, the product's identity and the build root."""

    config: Checkout  # the command line's, set by run_suite

    @classmethod
    def setUpClass(cls):
        cls.tmp = class_folder(cls, "package")  # removed also when the set-up fails
        cls.tree = copy_tree(cls.config.source, cls.tmp / "first")
        result = package(cls.tree, ADDRESS, "--out", str(cls.tmp / "out1"))
        if result.returncode != 0:
            raise AssertionError(f"packaging failed:\n{result.stdout}\n{result.stderr}")
        cls.output = result.stdout
        cls.zip = cls.tmp / "out1" / "launcher.zip"
        # The product's identity, as CMake wrote it for the package's build.
        cls.identity = identity(cls.tree / "build" / "linux-release")
        # The build root the package was made in, whose files the notices quote.
        cls.root = roots.folder(locks.read(cls.tree / "toolchain.lock").suite)

    def licence(self, package: str) -> str:
        """A package's licence terms as the build root holds them."""
        return (self.root / "usr/share/doc" / package / "copyright").read_text(encoding="utf-8").rstrip("\n") + "\n"


def main() -> None:
    run_suite(Checkout, source=".")
