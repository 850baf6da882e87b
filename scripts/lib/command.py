"""The command-line convention of every command in scripts/ and every entry
point in scripts/lib, on the Python side (common.sh's usage_error is the
shell's): -h or --help prints the usage on stdout and exits 0; a wrong
argument prints what is wrong, the usage line and "Try 'NAME --help'." on
stderr and exits 2; a failure prints "NAME: what went wrong" and exits 1.
"""

import sys


class Command:
    def __init__(self, name: str, arguments: str, text: str):
        self.name = name
        self.usage = f"Usage: {name} {arguments}".rstrip()
        self.text = text

    def parse(self, args: list[str], low: int, high: int | None = None) -> list[str]:
        """The arguments, once -h/--help has been answered and their number
        and form are right: between `low` and `high` (`low` when None) that
        are not options."""
        if args[:1] in (["-h"], ["--help"]):
            print(f"{self.usage}\n\n{self.text}\n\n  -h, --help  show this text")
            sys.exit(0)
        high = low if high is None else high
        if options := [arg for arg in args if arg.startswith("-") and arg != "-"]:
            self.usage_error(f"unknown option {options[0]}")
        if not low <= len(args) <= high:
            self.usage_error(f"expected {low if low == high else f'{low} to {high}'} argument(s), got {len(args)}")
        return args

    def usage_error(self, message: str):
        sys.stderr.write(f"{self.name}: {message}\n{self.usage}\nTry '{self.name} --help'.\n")
        sys.exit(2)

    def fail(self, message: str):
        sys.stderr.write(f"{self.name}: {message}\n")
        sys.exit(1)
