"""The build root as one file pinned by its sha256, kept with a release so
that its exact toolchain can be had again after Debian's mirror has moved on.

The file is a gzip-compressed tar whose bytes depend only on the packages
in the root: it is written inside the root by the root's own Python and
zlib, so a host of another release writes the same bytes; entries are
sorted, every time is 0 and owners are numbers. Left out, as they differ
only by who made the root and when, or are not needed to build:
  - what is mounted over at use: /dev, /proc, /sys, /tmp, /run, /src;
  - logs, caches and apt's lists (/var/log, /var/cache, /var/lib/apt/lists);
  - the machine's own: hostname, resolv.conf, machine-id, /etc/shadow (it
    holds the day it was written), backups (etc/*-, *-old);
  - where apt took the packages from (sources.list, mmdebstrap's apt.conf),
    and which of them were asked for by name (extended_states);
  - Python's byte-code caches (__pycache__), which differ run to run;
  - documentation, manual pages and translations, but for each package's
    licence (usr/share/doc/PACKAGE/copyright), whose notices ship with the
    launchers that link the package;
  - the root's marker.
"""

import gzip
import hashlib
import os
import sys
import tarfile
from pathlib import Path

# xz would make it a fifth smaller, in twice the time, which every export
# and every test of it pays.
LEVEL = 6
# Documentation, manual pages and translations, which no build reads; of
# the first, each package's licence stays.
DOCUMENTATION = ("usr/share/doc", "usr/share/man", "usr/share/info", "usr/share/locale")
DOC = f"{DOCUMENTATION[0]}/"
LEFT_OUT_BELOW = {"dev", "proc", "sys", "tmp", "run", "src", "var/log", "var/cache", "var/lib/apt/lists",
                  *DOCUMENTATION[1:]}
LEFT_OUT = {".launcher-root", "etc/hostname", "etc/resolv.conf", "etc/machine-id", "etc/shadow",
            "etc/apt/sources.list", "etc/apt/apt.conf.d/99mmdebstrap", "var/lib/apt/extended_states"}


def left_out(name: str) -> bool:
    base = name.rsplit("/", 1)[-1]
    if name.startswith(DOC):
        # A package's folder (or the link that stands for it), and its licence.
        return "/" in name.removeprefix(DOC) and base != "copyright"
    return (name in LEFT_OUT or base == "__pycache__" or base.endswith("-old")
            or (name.startswith("etc/") and name.endswith("-")))


def write(top: str, out) -> None:
    """Writes the tree at `top` (the root, from inside it: "/") to `out`."""
    packed = gzip.GzipFile(filename="", mode="wb", fileobj=out, compresslevel=LEVEL, mtime=0)
    with tarfile.open(fileobj=packed, mode="w|", format=tarfile.GNU_FORMAT) as archive:

        def add(path: str, name: str) -> None:
            entry = archive.gettarinfo(path, name)
            if entry is None:  # a socket
                return
            entry.mtime = 0
            entry.uname = entry.gname = ""
            if entry.isreg():
                with open(path, "rb") as content:
                    archive.addfile(entry, content)
            else:
                archive.addfile(entry)
            if entry.isdir() and name not in LEFT_OUT_BELOW:
                for child in sorted(os.listdir(path)):
                    child_name = f"{name}/{child}" if name != "." else child
                    if not left_out(child_name):
                        add(os.path.join(path, child), child_name)

        add(top, ".")
    packed.close()
    out.flush()


def sha256(path: Path) -> str:
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        while chunk := file.read(1 << 20):
            digest.update(chunk)
    return digest.hexdigest()


def unpack(path: Path, into: Path) -> None:
    """Unpacks a root file whose sha256 was checked, as root: owners, modes
    and links exactly as they are in it."""
    trusted = {"filter": "fully_trusted"} if hasattr(tarfile, "fully_trusted_filter") else {}
    with tarfile.open(path, "r:gz") as archive:
        archive.extractall(into, numeric_owner=True, **trusted)
    os.chmod(into, 0o755)


if __name__ == "__main__":
    write("/", sys.stdout.buffer)
