"""Writes a .tar.gz whose bytes depend only on the files' names, contents and
whether they are executable: fixed times and owner, sorted entries, and no
name or time in the gzip header (as gzip -n).

Usage: reproducible_tar.py OUT.tar.gz FILE...   (each stored at the root)
"""

import gzip
import io
import math
import sys
import tarfile
from datetime import datetime, timezone
from pathlib import Path

from command import Command
from reproducible_zip import DATE_TIME

EPOCH = int(datetime(*DATE_TIME, tzinfo=timezone.utc).timestamp())  # the ZIP's own fixed date


def main(out: str, files: list[str]) -> None:
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w", format=tarfile.USTAR_FORMAT) as archive:
        for path in sorted((Path(name) for name in files), key=lambda p: p.name):
            entry = tarfile.TarInfo(path.name)
            content = path.read_bytes()
            entry.size = len(content)
            entry.mtime = EPOCH
            entry.mode = 0o755 if path.stat().st_mode & 0o111 else 0o644
            entry.uid = entry.gid = 0
            entry.uname = entry.gname = "root"
            archive.addfile(entry, io.BytesIO(content))
    with open(out, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0,
                                               compresslevel=9) as packed:
        packed.write(data.getvalue())


if __name__ == "__main__":
    out, *files = Command(__doc__).parse(sys.argv[1:], 2, math.inf)[0]
    main(out, files)
