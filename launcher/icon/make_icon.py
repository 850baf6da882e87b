#!/usr/bin/env python3
"""Writes the exe's icon: 16, 24, 32, 48 and 256 px, each a PNG inside the .ico.

Usage: make_icon.py OUT.ico                  our own icon, drawn below
       make_icon.py OUT.ico --from FILE.png  an operator's square PNG, scaled down
       make_icon.py --check FILE.png         only says whether FILE.png would do

The output depends on nothing but the input: no timestamps, no ancillary
chunks, fixed compression, so packages stay byte-for-byte reproducible.
Every size is PNG-compressed (Windows reads those since Vista): as 32-bit
bitmaps the four small sizes alone would add some 17 KiB to a small exe.
"""

import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

# scripts/lib, found through scripts/lib/python's PYTHONPATH.
from command import Command

SIZES = (16, 24, 32, 48, 256)
SMALLEST_SOURCE = 256

# Our icon: a white app window with a teal title bar on a deep teal tile, and
# an amber chevron rising in it -- the game, opened in its own window.
TILE = (18, 92, 96)
BAR = (11, 58, 61)
WINDOW = (246, 248, 247)
CHEVRON = (240, 160, 38)


def rounded_rect(x0, y0, x1, y1, radius):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                hit = not hit
        return hit
    return inside


def design(size):
    """The shapes, back to front, in pixel coordinates for this size."""
    margin = round(size / 32)
    edge = size - 2 * margin

    def at(u):
        # Whole pixels keep the small sizes' edges sharp.
        return round(margin + u * edge)

    tile = rounded_rect(at(0), at(0), at(1), at(1), edge * 0.19)
    window = rounded_rect(at(0.16), at(0.2), at(0.84), at(0.8), edge * 0.05)
    bar = rounded_rect(at(0.16), at(0.2), at(0.84), at(0.34), edge * 0.05)
    chevron = polygon([(at(0.5), at(0.4)), (at(0.7), at(0.6)), (at(0.7), at(0.74)), (at(0.5), at(0.54)),
                       (at(0.3), at(0.74)), (at(0.3), at(0.6))])
    return [(tile, TILE), (window, WINDOW), (bar, BAR), (chevron, CHEVRON)]


def draw(size):
    """RGBA rows; pixels on an edge are averaged over 8x8 samples."""
    shapes = design(size)

    def colour(x, y):
        found = None
        for inside, rgb in shapes:
            if inside(x, y):
                found = rgb
        return found

    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            probes = [colour(px + dx, py + dy) for dx, dy in ((0.5, 0.5), (0.02, 0.02), (0.98, 0.02),
                                                              (0.02, 0.98), (0.98, 0.98))]
            if all(p == probes[0] for p in probes):
                samples = [probes[0]]
            else:
                samples = [colour(px + (i + 0.5) / 8, py + (j + 0.5) / 8) for j in range(8) for i in range(8)]
            covered = [s for s in samples if s is not None]
            if not covered:
                row += b"\0\0\0\0"
                continue
            row += bytes(round(sum(s[c] for s in covered) / len(covered)) for c in range(3))
            row.append(round(255 * len(covered) / len(samples)))
        rows.append(bytes(row))
    return rows


def png(width, rows):
    """A minimal RGBA PNG: IHDR, one IDAT, IEND; each row's filter picked by
    the usual smallest-sum-of-magnitudes rule."""
    previous = bytes(width * 4)
    data = bytearray()
    for row in rows:
        data += min((filtered(kind, row, previous) for kind in range(5)),
                    key=lambda f: sum(b if b < 128 else 256 - b for b in f[1:]))
        previous = row

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(data), 9)) + chunk(b"IEND", b""))


def filtered(kind, row, previous):
    out = bytearray([kind])
    for i, value in enumerate(row):
        left = row[i - 4] if i >= 4 else 0
        up = previous[i]
        corner = previous[i - 4] if i >= 4 else 0
        if kind == 0:
            predicted = 0
        elif kind == 1:
            predicted = left
        elif kind == 2:
            predicted = up
        elif kind == 3:
            predicted = (left + up) // 2
        else:
            p = left + up - corner
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
            predicted = left if pa <= pb and pa <= pc else up if pb <= pc else corner
        out.append((value - predicted) & 0xFF)
    return bytes(out)


def ico(images):
    """images: (size, png bytes) pairs, smallest first."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, bodies = b"", b""
    for size, body in images:
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(body), offset + len(bodies))
        bodies += body
    return header + entries + bodies


class Unusable(Exception):
    pass


def source_problem(path: Path):
    """Why FILE.png cannot be the icon, or None."""
    try:
        head = path.read_bytes()[:33]
    except OSError as error:
        return f"cannot read {path}: {error.strerror}"
    if head[:8] != b"\x89PNG\r\n\x1a\n" or len(head) < 24 or head[12:16] != b"IHDR":
        return f"{path} is not a PNG image"
    width, height = struct.unpack(">II", head[16:24])
    if width != height:
        return f"{path} is {width}x{height} px; the icon must be square"
    if width < SMALLEST_SOURCE:
        return f"{path} is {width}x{height} px; the icon needs at least {SMALLEST_SOURCE}x{SMALLEST_SOURCE}"
    try:
        scaled(path)
    except Unusable as error:
        return str(error)
    return None


def imagemagick():
    """ImageMagick's converting command, 7 ("magick") or 6 ("convert"), or
    None. Both read the same arguments: input, operators, output."""
    # Debian's own names first, in case another "convert" comes first.
    for name in ("magick-im7.q16", "convert-im6.q16", "magick", "convert"):
        if tool := shutil.which(name):
            return tool
    return None


def scaled(path: Path):
    """The operator's PNG at every size, through ImageMagick, stripped of
    everything but the pixels."""
    tool = imagemagick()
    if tool is None:
        raise Unusable("ImageMagick is needed to scale an icon")
    images = []
    with tempfile.TemporaryDirectory() as work:
        for size in SIZES:
            out = Path(work) / f"{size}.png"
            result = subprocess.run([tool, f"png:{path}[0]", "-strip", "-resize", f"{size}x{size}!",
                                     "-define", "png:exclude-chunks=date,time", f"PNG32:{out}"],
                                    capture_output=True, text=True)
            if result.returncode != 0 or not out.exists():
                raise Unusable(f"{path} is not a readable PNG image: {result.stderr.strip()}")
            images.append((size, out.read_bytes()))
    return images


def main(args):
    command = Command(__doc__)
    out, given = command.parse(args, 0, 1, options=("--from", "--check"))
    if len(out) != ("--check" not in given) or "--check" in given and "--from" in given:
        command.usage_error("either OUT.ico, with --from FILE.png or without, or --check FILE.png alone")
    source = given.get("--from") or given.get("--check")
    if source:
        # Said as it is, without the name: scripts/package puts it in its own line.
        if problem := source_problem(Path(source)):
            print(problem, file=sys.stderr)
            return 1
        if "--check" in given:
            return 0
        images = scaled(Path(source))
    else:
        images = [(size, png(size, draw(size))) for size in SIZES]
    Path(out[0]).write_bytes(ico(images))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
