"""What a build folder tells the suites about the product it built."""

import re
import shlex
from dataclasses import dataclass
from pathlib import Path
from typing import NamedTuple


def identity(build: Path) -> dict:
    """The product's identity as CMake wrote it for this build (identity.env)."""
    text = (Path(build) / "identity.env").read_text()
    return {key: "".join(shlex.split(value)) for key, value in re.findall(r"^(\w+)=(.*)$", text, re.M)}


def browser_places(build: Path, system: str) -> list[tuple[str, ...]]:
    """Where the launcher for `system` ("windows" or "linux") looks for a
    browser, in its order, as the build lists them (browser_places.txt):
    ("on_path", NAME), ("fixed", PATH) or ("under_variable", PATH, VARIABLE),
    a PATH's folders separated by "/"."""
    lines = [line.split("\t") for line in (Path(build) / "browser_places.txt").read_text().splitlines()]
    places = [tuple(place) for listed, *place in lines if listed == system]
    if not places:
        raise ValueError(f"{build}/browser_places.txt lists no place for {system!r}")
    return places


def notices(identity: dict) -> tuple[str, str, str, str]:
    """The launcher's notice texts, as the player reads them and the build
    says them: no address file, an invalid address, an invalid port, and the
    refused open (the launch URL follows it)."""
    return tuple(identity["LAUNCHER_NOTICE_" + name]
                 for name in ("MISSING_FILE", "INVALID_ADDRESS", "INVALID_PORT", "REFUSED_OPEN"))


class Said(NamedTuple):
    """What a build's launcher says: its notices' caption, the query it adds
    to the server root, and its notice texts (as notices() gives them)."""
    caption: str
    query: str
    missing: str
    invalid: str
    bad_port: str
    refused: str


def said(build: Path) -> Said:
    """What the launcher built in `build` says."""
    found = identity(build)
    return Said(found["LAUNCHER_CAPTION"], "/?" + found["LAUNCHER_QUERY"], *notices(found))


@dataclass(frozen=True)
class Build:
    """A build folder under test, and what its launcher says (read once)."""
    folder: Path
    said: Said

    @classmethod
    def read(cls, build: Path) -> "Build":
        return cls(Path(build), said(build))
