"""What a build folder tells the suites about the product it built."""

import re
import shlex
from pathlib import Path


def identity(build: Path) -> dict:
    """The product's identity as CMake wrote it for this build (identity.env)."""
    text = (Path(build) / "identity.env").read_text()
    return {key: "".join(shlex.split(value)) for key, value in re.findall(r"^(\w+)=(.*)$", text, re.M)}




# The launcher's notice texts, as the player reads them.
MISSING = "Brak server_address.txt. Wypakuj caly ZIP."
INVALID = "Nieprawidlowy adres w server_address.txt"
BAD_PORT = "Nieprawidlowy port"
REFUSED = "Nie udalo sie otworzyc gry. Otworz w przegladarce: "
