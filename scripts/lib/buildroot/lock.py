"""toolchain.lock: what a build root must hold for the archives to have their
reference bytes. Read here and nowhere else.

Lines, besides comments and blank ones:
  suite NAME              the Debian release the root is made of
  snapshot YYYYMMDDTHHMMSSZ
                          when the versions below were taken from the mirror:
                          Debian's snapshot archive serves them at that moment
  root-sha256 HEX         sha256 of the exported root the lock was moved on
                          with, which held exactly them (and that day's
                          versions of the rest)
  also NAME...            installed too, at whatever version there is
  NAME=VERSION  WHY       a pinned package, and how a new version of it could
                          change what ships; NAME:ARCH for another
                          architecture's package (multiarch), such as
                          musl-dev:arm64
"""

import re
from dataclasses import dataclass, field
from pathlib import Path

PIN = re.compile(r"^(?P<name>[a-z0-9][a-z0-9.+-]*(?::[a-z0-9]+)?)=(?P<version>\S+)(?:[ \t]+(?P<why>.*))?$")
SETTING = re.compile(r"^(?P<key>suite|snapshot|root-sha256|also)[ \t]+(?P<value>.*)$")
SNAPSHOT = re.compile(r"^\d{8}T\d{6}Z$")


class LockError(Exception):
    pass


@dataclass
class Lock:
    path: Path
    suite: str = ""
    snapshot: str = ""
    root_sha256: str = ""
    also: list[str] = field(default_factory=list)
    pins: dict[str, str] = field(default_factory=dict)  # name: version
    reasons: dict[str, str] = field(default_factory=dict)  # name: why it is pinned

    @property
    def packages(self) -> list[str]:
        """Every package the root is made with: the pinned ones, then the rest."""
        return [*self.pins, *self.also]


def read(path: Path) -> Lock:
    lock = Lock(Path(path))
    for number, line in enumerate(Path(path).read_text().splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if pin := PIN.match(line):
            if not pin["why"]:
                raise LockError(f"{path}:{number}: {pin['name']} is pinned without saying why")
            lock.pins[pin["name"]] = pin["version"]
            lock.reasons[pin["name"]] = pin["why"].strip()
        elif setting := SETTING.match(line):
            key, value = setting["key"], setting["value"].strip()
            if key == "also":
                lock.also = value.split()
            elif key == "snapshot" and not SNAPSHOT.match(value):
                raise LockError(f"{path}:{number}: a snapshot moment looks like 20261217T081500Z, not {value}")
            else:
                setattr(lock, key.replace("-", "_"), value)
        else:
            raise LockError(f"{path}:{number}: cannot read '{line}'")
    if not lock.suite:
        raise LockError(f"{path}: no suite")
    return lock


def rewrite(path: Path, versions: dict[str, str], snapshot: str | None, root_sha256: str | None) -> None:
    """Moves the lock on: each pinned package to its version in `versions`,
    and the snapshot moment and root file's sha256 when given. Comments and
    reasons stay as they are."""

    def moved(line: str) -> str:
        if (pin := PIN.match(line)) and pin["name"] in versions:
            return f"{pin['name']}={versions[pin['name']]}" + line[pin.end("version"):]
        if (setting := SETTING.match(line)) and setting["key"] in ("snapshot", "root-sha256"):
            value = snapshot if setting["key"] == "snapshot" else root_sha256
            return f"{setting['key']} {value}" if value else line
        return line

    text = Path(path).read_text()
    Path(path).write_text("".join(moved(line.rstrip("\n")) + "\n" for line in text.splitlines()))
