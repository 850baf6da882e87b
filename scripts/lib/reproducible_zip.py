"""Writes a ZIP whose bytes depend only on the files' names and contents:
fixed entry times, order and permissions.

Usage: reproducible_zip.py OUT.zip FILE...   (each stored at the ZIP's root)
"""

import math
import sys
import zipfile
from pathlib import Path

from command import Command

# Every entry's time: 1980-01-01, the earliest a ZIP entry can hold.
DATE_TIME = (1980, 1, 1, 0, 0, 0)


def main(out: str, files: list[str]) -> None:
    with zipfile.ZipFile(out, "w") as archive:
        for name in files:
            path = Path(name)
            entry = zipfile.ZipInfo(path.name, date_time=DATE_TIME)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 0  # MS-DOS: no Unix owner or mode bits
            entry.external_attr = 0x20  # the archive attribute, as Windows writes it
            archive.writestr(entry, path.read_bytes(), compresslevel=9)


if __name__ == "__main__":
    out, *files = Command(__doc__).parse(sys.argv[1:], 2, math.inf)[0]
    main(out, files)
