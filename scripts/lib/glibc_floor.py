#!/usr/bin/env python3
"""Refuses a Linux binary that needs a glibc newer than FLOOR.

  glibc_floor.py BINARY FLOOR

Reads the symbol versions that BINARY's dynamic symbols need (objdump -T) and
exits 1, naming each symbol past FLOOR and the version it needs, if any is;
0 otherwise. A player whose glibc is older than a binary needs gets no window
and no notice at all, only the loader's message on a terminal nobody sees.
"""

import re
import subprocess
import sys


def version(text: str) -> tuple[int, ...]:
    return tuple(int(part) for part in text.split("."))


def needs(binary: str) -> dict[str, str]:
    """Each undefined dynamic symbol's glibc version, by symbol name."""
    dump = subprocess.run(["objdump", "-T", binary], capture_output=True, text=True, check=True).stdout
    # "0000000000000000      DF *UND*  0000000000000000 (GLIBC_2.34) __libc_start_main"
    return {symbol: found for found, symbol in re.findall(r"\*UND\*\s+\S+\s+\(?GLIBC_([0-9.]+)\)?\s+(\S+)", dump)}


def main(args):
    if len(args) != 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    binary, floor = args
    newer = sorted((version(v), symbol) for symbol, v in needs(binary).items() if version(v) > version(floor))
    for needed, symbol in newer:
        print(f"{binary} needs glibc {'.'.join(map(str, needed))} for {symbol}, past the floor of {floor}: "
              "players with an older system could not start it", file=sys.stderr)
    return 1 if newer else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
