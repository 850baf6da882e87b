#!/usr/bin/env python3
"""Refuses a Linux launcher that would not start on every Linux of the
machine its archive is for.

Usage: static_binary.py BINARY ARCHIVE
  ARCHIVE: launcher-linux.tar.gz (x86-64) or launcher-linux-arm64.tar.gz
  (aarch64)

The launcher must be a 64-bit ELF for the archive's machine that is static
and position-independent (static-pie): no program interpreter (the dynamic
loader, which NixOS lacks and whose glibc version old systems fail), no
needed library (musl systems have no glibc), and of type DYN, so that the
kernel loads it at a random address. For aarch64, whose kernels run with
4, 16 or 64 KiB pages, each LOAD segment must be aligned to 64 KiB, or a
kernel with larger pages than its alignment refuses it. Exits 1 naming
each fault, 0 if there is none, 2 for an archive it does not know. A player
whose system cannot start the launcher gets no window and no notice at all,
only a loader's message on a terminal nobody sees.

Read with the ELF format alone, no binutils: the same verdict on any host.
"""

import struct
import sys
from dataclasses import dataclass
from pathlib import Path

from command import Command

PT_LOAD, PT_DYNAMIC, PT_INTERP = 1, 2, 3
ET_EXEC, ET_DYN = 2, 3
DT_NULL, DT_NEEDED, DT_STRTAB = 0, 1, 5
EM_X86_64, EM_AARCH64 = 62, 183
MACHINE_NAMES = {EM_X86_64: "x86-64", EM_AARCH64: "aarch64", 3: "32-bit x86", 40: "32-bit ARM"}


@dataclass(frozen=True)
class Machine:
    name: str
    elf: int  # e_machine
    alignment: int  # that every LOAD segment needs at least: the largest page its kernels use


# Each Linux archive, and the machine whose launcher it holds. x86-64
# kernels all use 4 KiB pages.
ARCHIVES = {
    "launcher-linux.tar.gz": Machine("x86-64", EM_X86_64, 4096),
    "launcher-linux-arm64.tar.gz": Machine("aarch64", EM_AARCH64, 64 * 1024),
}


class NotElf(Exception):
    pass


def faults(data: bytes, archive: str = "launcher-linux.tar.gz") -> list[str]:
    """What keeps the binary in `data` from starting on every Linux of the
    machine `archive` is for, a line each."""
    machine = ARCHIVES[archive]
    if data[:4] != b"\x7fELF":
        raise NotElf("not an ELF file")
    if data[4] != 2 or data[5] != 1:
        raise NotElf("not a 64-bit little-endian ELF file")
    try:
        e_type, e_machine = struct.unpack_from("<HH", data, 16)
        e_phoff, = struct.unpack_from("<Q", data, 32)
        e_phentsize, e_phnum = struct.unpack_from("<HH", data, 54)
        headers = [struct.unpack_from("<IIQQQQQQ", data, e_phoff + i * e_phentsize) for i in range(e_phnum)]
    except struct.error:
        raise NotElf("its ELF headers are cut short") from None
    found = []
    if e_machine != machine.elf:
        built = MACHINE_NAMES.get(e_machine, "another machine")
        found.append(f"it is built for {built} (ELF machine {e_machine}), and {archive} is for {machine.name}")
    for kind, _, offset, vaddr, _, size, _, align in headers:
        if kind == PT_LOAD and align < machine.alignment:
            found.append(f"its LOAD segment at {vaddr:#x} is aligned to {align} bytes, less than the "
                         f"{machine.alignment} that kernels with {machine.alignment // 1024} KiB pages need "
                         f"(link with -z max-page-size={machine.alignment})")
        elif kind == PT_LOAD and (offset - vaddr) % machine.alignment:
            found.append(f"its LOAD segment at {vaddr:#x} lies at file offset {offset:#x}, not at the same place "
                         f"within {machine.alignment} bytes: kernels with {machine.alignment // 1024} KiB pages "
                         "cannot map it")
        if kind == PT_INTERP:
            loader = data[offset:offset + size].split(b"\0")[0].decode(errors="replace")
            found.append(f"it needs a program interpreter, {loader}: systems without it cannot start it")
        elif kind == PT_DYNAMIC:
            found += [f"it needs the library {name}: systems without it cannot start it"
                      for name in needed(data, headers, offset, size)]
    if e_type == ET_EXEC:
        found.append("it is not position-independent (ELF type EXEC): it would always load at the same address")
    elif e_type != ET_DYN:
        found.append(f"it is not an executable (ELF type {e_type})")
    return found


def needed(data: bytes, headers: list, offset: int, size: int) -> list[str]:
    """The DT_NEEDED names of the dynamic section at `offset`."""
    entries = [struct.unpack_from("<qQ", data, offset + at) for at in range(0, size - 15, 16)]
    entries = entries[:next((i for i, (tag, _) in enumerate(entries) if tag == DT_NULL), len(entries))]
    strtab = next((value for tag, value in entries if tag == DT_STRTAB), None)
    names = [value for tag, value in entries if tag == DT_NEEDED]
    if names and strtab is None:
        return ["(unnamed)"] * len(names)

    def file_offset(address: int) -> int:
        # The string table is addressed in memory; its loadable segment says where it is in the file.
        for kind, _, seg_offset, vaddr, _, filesz, _, _ in headers:
            if kind == PT_LOAD and vaddr <= address < vaddr + filesz:
                return seg_offset + address - vaddr
        return address

    start = file_offset(strtab) if names else 0
    return [data[start + name:].split(b"\0")[0].decode(errors="replace") for name in names]


def main(args: list[str]) -> int:
    command = Command(__doc__)
    (binary, archive), _ = command.parse(args, 2)
    if archive not in ARCHIVES:
        command.usage_error(f"no Linux archive is called {archive}; there are {', '.join(ARCHIVES)}")
    try:
        found = faults(Path(binary).read_bytes(), archive)
    except (OSError, NotElf) as error:
        found = [str(error.strerror if isinstance(error, OSError) else error)]
    for fault in found:
        print(f"{binary} cannot ship as the Linux launcher: {fault}", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
