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
import stat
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
# What lets any user list a folder.
LISTABLE = stat.S_IROTH | stat.S_IXOTH
LEFT_OUT = {".launcher-root", "etc/hostname", "etc/resolv.conf", "etc/machine-id", "etc/shadow",
            "etc/apt/sources.list", "etc/apt/apt.conf.d/99mmdebstrap", "var/lib/apt/extended_states"}


def left_out(name: str) -> bool:
    base = name.rsplit("/", 1)[-1]
    if name.startswith(DOC):
        # A package's folder (or the link that stands for it), and its licence.
        return "/" in name.removeprefix(DOC) and base != "copyright"
    return (name in LEFT_OUT or base == "__pycache__" or base.endswith("-old")
            or (name.startswith("etc/") and name.endswith("-")))


def entries(top: str, *, open_to_all: bool = False):
    """(path, name) of every entry the root file holds, in its order, from
    the tree at `top`. With `open_to_all`, the folders that not every user
    may list are not gone into, so that anyone walks the same entries."""

    def walk(path: str, name: str):
        yield path, name
        mode = os.lstat(path).st_mode
        if stat.S_ISDIR(mode) and name not in LEFT_OUT_BELOW and (not open_to_all or mode & LISTABLE == LISTABLE):
            for child in sorted(os.listdir(path)):
                child_name = f"{name}/{child}" if name != "." else child
                if not left_out(child_name):
                    yield from walk(os.path.join(path, child), child_name)

    yield from walk(top, ".")


def write(top: str, out) -> None:
    """Writes the tree at `top` (the root, from inside it: "/") to `out`."""
    packed = gzip.GzipFile(filename="", mode="wb", fileobj=out, compresslevel=LEVEL, mtime=0)
    with tarfile.open(fileobj=packed, mode="w|", format=tarfile.GNU_FORMAT) as archive:
        for path, name in entries(top):
            entry = archive.gettarinfo(path, name)
            if entry is None:  # a socket
                continue
            entry.mtime = 0
            entry.uname = entry.gname = ""
            if entry.isreg():
                with open(path, "rb") as content:
                    archive.addfile(entry, content)
            else:
                archive.addfile(entry)
    packed.close()
    out.flush()


def tree(top: Path) -> str:
    """A fingerprint of what the root file of the tree at `top` would hold,
    in a tenth of a second where writing it takes a minute: each entry's
    name, type, mode and owner; a file's size, time and inode, which every
    writer changes (apt, dpkg, an editor, cp; a file put in another's
    place is another inode); a link's target. A folder's time is left out,
    as writing the root's marker changes it, but for a folder not every
    user may list, whose time stands for what it holds. Only a file whose
    time was set back by hand to the nanosecond, at the same size and
    inode, could change unseen."""
    digest = hashlib.sha256()
    for path, name in entries(str(top), open_to_all=True):
        info = os.lstat(path)
        facts = [name, info.st_mode, info.st_uid, info.st_gid]
        if stat.S_ISLNK(info.st_mode):
            facts.append(os.readlink(path))
        elif not stat.S_ISDIR(info.st_mode):
            facts += [info.st_size, info.st_mtime_ns, info.st_ino, info.st_rdev]
        elif info.st_mode & LISTABLE != LISTABLE:
            facts.append(info.st_mtime_ns)
        digest.update(("\0".join(map(str, facts)) + "\n").encode())
    return digest.hexdigest()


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
