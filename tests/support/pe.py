"""What the suites read from inside an exe."""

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


