"""Writes a ZIP whose bytes depend only on the files' names and contents:
fixed entry times, order and permissions.

Usage: reproducible_zip.py OUT.zip FILE...   (each stored at the ZIP's root)
"""

import zipfile
from pathlib import Path

import archive_command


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
    archive_command.run(main, __doc__)
