#!/usr/bin/env python3
"""The third-party code linked into each launcher, and LICENSES.txt, the
notices its licences ask to go with it.

Usage: third_party.py ARCHIVE OUT   writes the notices of the launcher in
                                    ARCHIVE (launcher.zip,
                                    launcher-linux.tar.gz or
                                    launcher-linux-arm64.tar.gz) to OUT

The launchers are linked statically, so the C runtime they are linked with
ships inside them. Which Debian packages of the build root that code comes
from is set here, with each one's licence; the version and the licence text
are the root's own (dpkg's database, /usr/share/doc/PACKAGE/copyright), so
they follow the lock. Run inside the root, from its files alone: the same
root writes the same bytes on any host.
"""

import subprocess
import sys
import textwrap
from dataclasses import dataclass
from pathlib import Path

from command import Command

# libgcc and libstdc++ are under the GPL with the GCC Runtime Library
# Exception 3.1, which lets a program compiled by GCC carry their code under
# the program's own terms and asks for no notice: their texts do not ship,
# though LICENSES.txt names them and says why.
GCC = "GPL-3.0-or-later WITH GCC-exception-3.1"
GCC_NO_NOTICE = ("libgcc and libstdc++ are under the GNU GPL 3 or later with the GCC Runtime Library Exception 3.1, "
                 "which lets a program compiled by GCC carry their code under terms of its own choice, and asks "
                 "for no notice.")
# The licences of the files in musl's libc.a and start-up objects, as its
# copyright file gives them: MIT as a whole, some of its maths, regex and
# crypt code under BSD, ISC and Sun's notices, and public-domain start-up
# code and headers.
MUSL = "MIT AND BSD-2-Clause AND BSD-3-Clause AND ISC AND SunPro AND LicenseRef-public-domain"
# The same for the runtime MinGW-w64 links into every program (crt2.o,
# libmingw32, libmingwex, libmsvcrt, the import libraries): ZPL 2.1, much of
# it public domain, getopt under BSD and ISC, strtok_r under BSD, some maths
# under Sun's notice, and the number conversions (gdtoa) under Lucent's. Its
# tools, profiling library and IDL headers, under GPL and LGPL, are not
# linked.
MINGW = ("ZPL-2.1 AND BSD-2-Clause AND BSD-3-Clause AND ISC AND SunPro AND LicenseRef-gdtoa "
         "AND LicenseRef-public-domain")

# Licences that SPDX's list lacks, as an SPDX document must spell them out.
LICENCE_REFS = {
    "LicenseRef-public-domain": (
        "Public domain",
        "Placed in the public domain by its authors, or given away without restriction of copyright: "
        "no licence applies and nothing is asked.",
        "musl's start-up code and public headers; much of MinGW-w64's runtime (\"This file has no copyright "
        "assigned and is placed in the Public Domain.\")"),
    "LicenseRef-gdtoa": (
        "Lucent Technologies' notice of gdtoa",
        "Permission to use, copy, modify, and distribute this software and\n"
        "its documentation for any purpose and without fee is hereby\n"
        "granted, provided that the above copyright notice appear in all\n"
        "copies and that both that the copyright notice and this\n"
        "permission notice and warranty disclaimer appear in supporting\n"
        "documentation, and that the name of Lucent or any of its entities\n"
        "not be used in advertising or publicity pertaining to\n"
        "distribution of the software without specific, written prior\n"
        "permission.\n"
        "\n"
        "LUCENT DISCLAIMS ALL WARRANTIES WITH REGARD TO THIS SOFTWARE,\n"
        "INCLUDING ALL IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS.\n"
        "IN NO EVENT SHALL LUCENT OR ANY OF ITS ENTITIES BE LIABLE FOR ANY\n"
        "SPECIAL, INDIRECT OR CONSEQUENTIAL DAMAGES OR ANY DAMAGES\n"
        "WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR PROFITS, WHETHER\n"
        "IN AN ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION,\n"
        "ARISING OUT OF OR IN CONNECTION WITH THE USE OR PERFORMANCE OF\n"
        "THIS SOFTWARE.",
        "MinGW-w64's number conversions and printf formatting (mingw-w64-crt/gdtoa, mingw_pformat.c); two of "
        "its files carry the same terms in David M. Gay's name"),
}


@dataclass(frozen=True)
class Part:
    """Code of one Debian package linked into a launcher."""
    package: str  # as dpkg names it: with its architecture when it is not the root's own (musl-dev:arm64)
    what: str
    licence: str  # an SPDX licence expression
    no_notice: str = ""  # why its licence text need not ship, for players; empty: it ships


@dataclass(frozen=True)
class Binary:
    name: str  # as its archive holds it
    archive: str
    windows: bool  # its notices are read on Windows
    parts: tuple[Part, ...]
    machine: str = ""  # named where the system alone does not say it: aarch64


# Found by the files each link reads (the linker's map, dpkg -S): for the
# exe the static libgcc and libstdc++'s headers come with the compilers
# themselves; gcc-mingw-w64-x86-64-win32-runtime holds only DLLs, which
# ship with nothing.
BINARIES = (
    Binary("launcher.exe", "launcher.zip", True, (
        Part("mingw-w64-x86-64-dev", "MinGW-w64's C runtime: start-up code, libmingw32, libmingwex and the import "
             "libraries", MINGW),
        Part("gcc-mingw-w64-x86-64-win32", "libgcc and GCC's start-up objects for Windows", GCC, GCC_NO_NOTICE),
        Part("g++-mingw-w64-x86-64-win32", "inline code of libstdc++'s headers for Windows", GCC, GCC_NO_NOTICE),
    )),
    Binary("launcher", "launcher-linux.tar.gz", False, (
        Part("musl-dev", "musl's C library (libc.a) and start-up objects", MUSL),
        Part("libgcc-12-dev", "libgcc and GCC's start-up objects (crtbeginS.o, crtendS.o)", GCC, GCC_NO_NOTICE),
        Part("libstdc++-12-dev", "inline code of libstdc++'s headers", GCC, GCC_NO_NOTICE),
    )),
    # The same parts for aarch64: musl's arm64 package, and the cross
    # compiler's libgcc and libstdc++ headers (packages of architecture
    # all, whose files are aarch64 code).
    Binary("launcher", "launcher-linux-arm64.tar.gz", False, (
        Part("musl-dev:arm64", "musl's C library (libc.a) and start-up objects for aarch64", MUSL),
        Part("libgcc-12-dev-arm64-cross", "libgcc and GCC's start-up objects (crtbeginS.o, crtendS.o) for aarch64",
             GCC, GCC_NO_NOTICE),
        Part("libstdc++-12-dev-arm64-cross", "inline code of libstdc++'s headers for aarch64", GCC, GCC_NO_NOTICE),
    ), "aarch64"),
)
# The root's own architecture: its packages are named without it.
NATIVE = "amd64"


class Missing(Exception):
    """The root lacks what the notices or the SPDX document are made from."""


@dataclass(frozen=True)
class Installed:
    package: str
    version: str
    architecture: str
    source: str
    source_version: str


def binary(archive: str) -> Binary:
    """The launcher that `archive` holds."""
    for known in BINARIES:
        if known.archive == archive:
            return known
    raise Missing(f"no archive is called {archive}; there are {', '.join(known.archive for known in BINARIES)}")


def installed(root: Path, names: list[str]) -> dict[str, Installed]:
    """What the root's dpkg says of each package in `names`, which must all be installed."""
    query = subprocess.run(["dpkg-query", f"--admindir={root}/var/lib/dpkg", "-W",
                            "-f=${db:Status-Abbrev}\t${Package}\t${Version}\t${Architecture}\t${source:Package}\t"
                            "${source:Version}\n", *names], capture_output=True, text=True)
    found = {}
    for line in query.stdout.splitlines():
        status, *fields = line.split("\t")
        if status.startswith("ii"):
            package, architecture = fields[0], fields[2]
            found[package if architecture in (NATIVE, "all") else f"{package}:{architecture}"] = Installed(*fields)
    if missing := [name for name in names if name not in found]:
        raise Missing(f"the build root has no {', '.join(missing)} installed, though a launcher links its code")
    return found


def copyright_text(root: Path, package: str) -> str:
    """The package's licence terms as Debian ships them, newlines as LF.
    The architectures of one package share the file."""
    package = package.split(":")[0]
    path = root / "usr/share/doc" / package / "copyright"
    try:
        text = path.read_text(encoding="utf-8")
    except (OSError, UnicodeDecodeError) as error:
        why = getattr(error, "strerror", None) or "not UTF-8"
        raise Missing(f"cannot read {package}'s licence, /usr/share/doc/{package}/copyright in the build root "
                      f"({why}); make the root afresh (scripts/build-root --fresh) or import the "
                      f"release's root file") from None
    return text.replace("\r\n", "\n").rstrip("\n") + "\n"


def notices(root: Path, launcher: Binary) -> str:
    """LICENSES.txt for `launcher`: which packages its code comes from, then
    the licence text of each one whose licence asks for it, in that order."""
    versions = installed(root, [part.package for part in launcher.parts])

    def wrapped(text: str, indent: str = "") -> list[str]:
        return textwrap.wrap(text, 72, initial_indent=indent, subsequent_indent=indent, break_on_hyphens=False,
                             break_long_words=False)

    lines = [f"Third-party code in {launcher.name}", "",
             f"{launcher.name} is linked with code from these Debian packages:", ""]
    for part in launcher.parts:
        lines.append(f"- {part.package} {versions[part.package].version}")
        lines += wrapped(part.what + ("." if part.no_notice else "; its licence terms follow."), "  ")
    for reason in dict.fromkeys(part.no_notice for part in launcher.parts if part.no_notice):
        lines += [""] + wrapped(reason)
    rule = "=" * 72
    for part in launcher.parts:
        if not part.no_notice:
            lines += ["", "", rule, f"{part.package} {versions[part.package].version}, in {launcher.name}",
                      f"Licence terms from Debian's /usr/share/doc/{part.package.split(':')[0]}/copyright", rule,
                      "",
                      copyright_text(root, part.package)]
    return "\n".join(lines).rstrip("\n") + "\n"


def write(root: Path, archive: str, out: Path) -> None:
    """Writes the notices of the launcher in `archive`. Windows players open
    them in Notepad: CRLF, and a byte-order mark, by which every Notepad
    reads UTF-8 as such (the texts hold names such as Józef), not as the
    ANSI code page."""
    launcher = binary(archive)
    text = notices(root, launcher)
    out.write_bytes(("\ufeff" + text.replace("\n", "\r\n")).encode("utf-8") if launcher.windows
                    else text.encode("utf-8"))


def main(args: list[str], root: Path = Path("/")) -> int:
    command = Command(__doc__)
    (name, out), _ = command.parse(args, 2)
    try:
        write(root, name, Path(out))
    except Missing as error:
        return command.fail(str(error))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
