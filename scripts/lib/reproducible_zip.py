"""Writes a ZIP whose bytes depend only on the files' names and contents:
fixed entry times, order and permissions.

Usage: reproducible_zip.py OUT.zip FILE...   (each stored at the ZIP's root)
"""

import sys
import zipfile
from pathlib import Path


def main(out: str, files: list[str]) -> None:
    with zipfile.ZipFile(out, "w") as archive:
        for name in files:
            path = Path(name)
            entry = zipfile.ZipInfo(path.name, date_time=(1980, 1, 1, 0, 0, 0))
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 0  # MS-DOS: no Unix owner or mode bits
            entry.external_attr = 0x20  # the archive attribute, as Windows writes it
            archive.writestr(entry, path.read_bytes(), compresslevel=9)


if __name__ == "__main__":
    USAGE = __doc__.strip().splitlines()[-1]
    if sys.argv[1:] in (["-h"], ["--help"]):
        print(USAGE)
    elif len(sys.argv) < 3:
        print(USAGE, file=sys.stderr)
        sys.exit(2)
    else:
        main(sys.argv[1], sys.argv[2:])
