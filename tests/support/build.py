"""What a build folder tells the suites about the product it built."""

import re
import shlex
from pathlib import Path


def identity(build: Path) -> dict:
    """The product's identity as CMake wrote it for this build (identity.env)."""
    text = (Path(build) / "identity.env").read_text()
    return {key: "".join(shlex.split(value)) for key, value in re.findall(r"^(\w+)=(.*)$", text, re.M)}


def notices(identity: dict) -> tuple[str, str, str, str]:
    """The launcher's notice texts, as the player reads them and the build
    says them: no address file, an invalid address, an invalid port, and the
    refused open (the launch URL follows it)."""
    return tuple(identity["LAUNCHER_NOTICE_" + name]
                 for name in ("MISSING_FILE", "INVALID_ADDRESS", "INVALID_PORT", "REFUSED_OPEN"))
