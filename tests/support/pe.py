"""What the suites read from inside an exe."""

import re
import struct
import subprocess
from pathlib import Path

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def icon_images(exe: Path) -> list[bytes]:
    """The images of the exe's icon group, in the group's order."""
    group = subprocess.run(["wrestool", "-x", "--type=14", str(exe)], capture_output=True, check=True).stdout
    images = []
    for i in range(struct.unpack_from("<H", group, 4)[0]):
        length, offset = struct.unpack_from("<II", group, 6 + 16 * i + 8)
        images.append(group[offset:offset + length])
    return images


def png_size(image: bytes):
    """(width, height) of a PNG image, or None if it is not one."""
    return struct.unpack(">II", image[16:24]) if image.startswith(PNG_SIGNATURE) else None




def dump(pe: Path) -> str:
    """objdump's reading of a PE file's headers and tables."""
    return subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(pe)], capture_output=True, text=True,
                          check=True).stdout


def tables(dumped: str):
    """(imports, exports) from a dump: each DLL imported from, by its name as
    written and in the table's order, with the functions taken from it by
    name; and the names exported."""
    imports, exports, current, in_exports = {}, set(), None, False
    for line in dumped.splitlines():
        if m := re.match(r"\s*DLL Name: (\S+)", line):
            current = imports.setdefault(m.group(1), set())
        elif current is not None and re.match(r"\t[0-9a-f]+\s", line):
            # The name comes last (binutils 2.40 and 2.44 differ before it);
            # one imported by ordinal only adds a name nothing exports.
            current.add(line.split()[-1])
        elif line.startswith("[Ordinal/Name Pointer] Table"):
            in_exports = True
        elif in_exports and re.match(r"\t\[\s*\d+\]", line):
            exports.add(line.split()[-1])
        elif not line.strip():
            current, in_exports = None, False
    return imports, exports
