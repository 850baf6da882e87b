"""launcher.buildinfo: what a package was built from, in the shape of
Debian's .buildinfo (deb822), beside the archives. No wall-clock time goes
in it, so that the same build writes the same bytes."""

import hashlib
import subprocess
from pathlib import Path

from reproducible_tar import EPOCH

from . import root as roots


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


def fields(lock, root: Path, product: tuple[str, str], checkout: Path, files: list[Path]) -> list[tuple[str, str]]:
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
        ("Build-Root-Matches-Lock", "no" if drift else "yes"),
        *([("Build-Root-Differs", "\n" + "\n".join(drift))] if drift else []),
        ("Checksums-Sha256", "\n" + "\n".join(checksums)),
        ("Installed-Build-Depends", "\n" + ",\n".join(installed)),
    ]


def write(lock, root: Path, out: Path, product: tuple[str, str], checkout: Path, files: list[Path]) -> None:
    def field(name: str, value: str) -> str:
        return f"{name}: {value}" if not value.startswith("\n") else name + ":" + value.replace("\n", "\n ")

    text = "".join(field(name, value) + "\n" for name, value in fields(lock, root, product, checkout, files))
    out.write_text(text)
