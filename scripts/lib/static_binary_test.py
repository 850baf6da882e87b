#!/usr/bin/env python3
"""Checks static_binary.py on ELF files written here, each with one fault or
none, for each Linux archive's machine, and on a dynamic program of the
host's own.

Usage: static_binary_test.py
"""

import contextlib
import io
import struct
import unittest
from pathlib import Path

import static_binary
from support.scratch import test_folder

LOAD, DYNAMIC, INTERP = 1, 2, 3
# Where the writer below maps the file: a string table's address in memory
# is not its offset in the file, as in a real binary.
BASE = 0x400000


X86_64, AARCH64 = 62, 183
ARM64_ARCHIVE = "launcher-linux-arm64.tar.gz"


def elf(kind: int = 3, machine: int = X86_64, interpreter: bytes = b"", needed: tuple[str, ...] = (),
        strtab: bool = True, align: int = 0x1000, data_shift: int = 0) -> bytes:
    """A 64-bit ELF file of type `kind`, mapped at BASE by one LOAD header
    aligned to `align`, with an INTERP header when `interpreter` is given
    and a dynamic section naming `needed` (always one, as a static-pie has,
    for its relocations), in the string table it points to unless `strtab`
    is False. With `data_shift`, a second LOAD header maps the string table
    and the dynamic section that far beyond their place in the first, as a
    linker maps data after code, and the dynamic section names the string
    table's address there."""
    strings = b"\0" + b"".join(name.encode() + b"\0" for name in needed)
    phnum = 2 + bool(interpreter) + bool(data_shift)
    phoff, tail = 64, 64 + 56 * phnum
    interp_at, strtab_at = tail, tail + len(interpreter)
    dynamic_at = strtab_at + len(strings)
    offsets, at = [], 1
    for name in needed:
        offsets.append(at)
        at += len(name) + 1
    entries = ([(1, offset) for offset in offsets] + ([(5, BASE + strtab_at + data_shift)] if strtab else [])
               + [(0x6FFFFFFB, 0x8000000), (0, 0)])
    dynamic = b"".join(struct.pack("<qQ", tag, value) for tag, value in entries)
    size = dynamic_at + len(dynamic)
    header = (b"\x7fELF" + bytes([2, 1, 1]) + bytes(9) +
              struct.pack("<HHIQQQIHHHHHH", kind, machine, 1, BASE, phoff, 0, 0, 64, 56, phnum, 64, 0, 0))
    program = struct.pack("<IIQQQQQQ", LOAD, 5, 0, BASE, BASE, size, size, align)
    if data_shift:
        data_at, data_size = BASE + strtab_at + data_shift, size - strtab_at
        program += struct.pack("<IIQQQQQQ", LOAD, 6, strtab_at, data_at, data_at, data_size, data_size, align)
    if interpreter:
        program += struct.pack("<IIQQQQQQ", INTERP, 4, interp_at, BASE + interp_at, BASE + interp_at,
                               len(interpreter), len(interpreter), 1)
    program += struct.pack("<IIQQQQQQ", DYNAMIC, 6, dynamic_at, BASE + dynamic_at, BASE + dynamic_at,
                           len(dynamic), len(dynamic), 8)
    return header + program + interpreter + strings + dynamic


class StaticBinaryTest(unittest.TestCase):
    def setUp(self):
        self.tmp = test_folder(self, "static-binary")

    def check(self, content: bytes | None = None, path: Path | None = None,
              archive: str = "launcher-linux.tar.gz") -> tuple[int, list[str]]:
        """static_binary.py's status and the faults it names, a line each."""
        if path is None:
            path = self.tmp / "launcher"
            path.write_bytes(content)
        said = io.StringIO()
        with contextlib.redirect_stderr(said):
            status = static_binary.main([str(path), archive])
        prefix = f"{path} cannot ship as the Linux launcher: "
        lines = said.getvalue().splitlines()
        self.assertTrue(all(line.startswith(prefix) for line in lines), lines)
        return status, [line.removeprefix(prefix) for line in lines]

    def test_a_static_pie_passes(self):
        self.assertEqual(self.check(elf()), (0, []))
        self.assertEqual(static_binary.faults(elf()), [], "launcher-linux.tar.gz's, unless another is named")
        self.assertEqual(self.check(elf(machine=AARCH64, align=0x10000), archive=ARM64_ARCHIVE), (0, []))
        # Data 64 KiB on from the code, at the same place within 64 KiB.
        self.assertEqual(self.check(elf(machine=AARCH64, align=0x10000, data_shift=0x10000),
                                    archive=ARM64_ARCHIVE), (0, []))

    def test_each_fault_is_named(self):
        strings_at = 64 + 56 * 3  # after the headers of a dynamic section and two LOAD segments
        code_end = len(elf(needed=("libc.so.6",), data_shift=1))
        cases = [
            ("dynamic", elf(interpreter=b"/lib64/ld-linux-x86-64.so.2\0", needed=("libc.so.6", "libm.so.6")),
             ["it needs a program interpreter, /lib64/ld-linux-x86-64.so.2: systems without it cannot start it",
              "it needs the library libc.so.6: systems without it cannot start it",
              "it needs the library libm.so.6: systems without it cannot start it"]),
            ("a library without a loader", elf(needed=("libc.musl-x86_64.so.1",)),
             ["it needs the library libc.musl-x86_64.so.1: systems without it cannot start it"]),
            ("a library named in the data segment", elf(needed=("libc.so.6",), data_shift=0x10000),
             ["it needs the library libc.so.6: systems without it cannot start it"]),
            # The data segment mapped right where the code's ends in memory
            # (so, too, at another place within a page than in the file).
            ("a library named at the start of the data segment",
             elf(needed=("libc.so.6",), data_shift=code_end - strings_at),
             [f"its LOAD segment at {BASE + code_end:#x} lies at file offset {strings_at:#x}, not at the same place "
              "within 4096 bytes: kernels with 4 KiB pages cannot map it",
              "it needs the library libc.so.6: systems without it cannot start it"]),
            ("a library whose name is nowhere", elf(needed=("libc.so.6",), strtab=False),
             ["it needs the library (unnamed): systems without it cannot start it"]),
            ("static, not position-independent", elf(kind=2),
             ["it is not position-independent (ELF type EXEC): it would always load at the same address"]),
            ("an object file", elf(kind=1), ["it is not an executable (ELF type 1)"]),
            ("an aarch64 launcher", elf(machine=AARCH64),
             ["it is built for aarch64 (ELF machine 183), and launcher-linux.tar.gz is for x86-64"]),
            ("32-bit x86", elf(machine=3),
             ["it is built for 32-bit x86 (ELF machine 3), and launcher-linux.tar.gz is for x86-64"]),
            ("another machine", elf(machine=2), ["it is built for another machine (ELF machine 2), and "
                                                 "launcher-linux.tar.gz is for x86-64"]),
            ("not ELF", b"#!/bin/sh\nexec chromium\n", ["not an ELF file"]),
            ("32-bit", elf()[:4] + b"\x01" + elf()[5:], ["not a 64-bit little-endian ELF file"]),
            ("big-endian", elf()[:5] + b"\x02" + elf()[6:], ["not a 64-bit little-endian ELF file"]),
            ("cut short", elf()[:70], ["its ELF headers are cut short"]),
        ]
        for name, content, faults in cases:
            with self.subTest(name):
                self.assertEqual(self.check(content), (1, faults))

    def test_the_arm64_archive_takes_only_an_aarch64_launcher_aligned_to_64_kib(self):
        strings_at = 64 + 56 * 3  # after the headers
        data_at = BASE + strings_at + 0x10000
        cases = [
            ("an x86-64 launcher", elf(align=0x10000),
             ["it is built for x86-64 (ELF machine 62), and launcher-linux-arm64.tar.gz is for aarch64"]),
            ("32-bit ARM", elf(machine=40, align=0x10000),
             ["it is built for 32-bit ARM (ELF machine 40), and launcher-linux-arm64.tar.gz is for aarch64"]),
            ("aligned to 4 KiB", elf(machine=AARCH64),
             ["its LOAD segment at 0x400000 is aligned to 4096 bytes, less than the 65536 that kernels with 64 "
              "KiB pages need (link with -z max-page-size=65536)"]),
            ("aligned to 16 KiB", elf(machine=AARCH64, align=0x4000, data_shift=0x10000),
             [f"its LOAD segment at {address:#x} is aligned to 16384 bytes, less than the 65536 that kernels with "
              "64 KiB pages need (link with -z max-page-size=65536)" for address in (BASE, data_at)]),
            ("its data at another place within 64 KiB than in the file",
             elf(machine=AARCH64, align=0x10000, data_shift=0x11000),
             [f"its LOAD segment at {data_at + 0x1000:#x} lies at file offset {strings_at:#x}, not at the same "
              "place within 65536 bytes: kernels with 64 KiB pages cannot map it"]),
            ("dynamic", elf(machine=AARCH64, align=0x10000, interpreter=b"/lib/ld-linux-aarch64.so.1\0"),
             ["it needs a program interpreter, /lib/ld-linux-aarch64.so.1: systems without it cannot start it"]),
        ]
        for name, content, faults in cases:
            with self.subTest(name):
                self.assertEqual(self.check(content, archive=ARM64_ARCHIVE), (1, faults))

    def test_an_unknown_archive_is_a_usage_error(self):
        said = io.StringIO()
        with contextlib.redirect_stderr(said):
            for args in (["/bin/true", "launcher-linux-armhf.tar.gz"], ["/bin/true"]):
                with self.assertRaises(SystemExit) as ended:
                    static_binary.main(args)
                self.assertEqual(ended.exception.code, 2)
        self.assertIn("static_binary.py: no Linux archive is called launcher-linux-armhf.tar.gz; there are "
                      "launcher-linux.tar.gz, launcher-linux-arm64.tar.gz\n", said.getvalue())

    def test_the_hosts_own_dynamic_programs_are_refused(self):
        # Built by Debian's toolchain, as a launcher linked to glibc would be.
        status, faults = self.check(path=Path("/bin/true"))
        self.assertEqual(status, 1)
        self.assertRegex(faults[0], r"^it needs a program interpreter, /lib64/ld-linux-x86-64\.so\.2")
        self.assertIn("it needs the library libc.so.6: systems without it cannot start it", faults)

    def test_a_missing_file_is_refused(self):
        self.assertEqual(self.check(path=self.tmp / "nothing"), (1, ["No such file or directory"]))


if __name__ == "__main__":
    unittest.main()
