"""The command-line convention of the entry points in scripts/lib, the
Python side of common.sh's usage_error:

- -h or --help prints the usage on stdout and exits 0;
- a wrong argument prints what is wrong, the usage line and
  "Try 'NAME --help'." on stderr, and exits 2;
- a failure prints "NAME: what went wrong" on stderr, and exits 1.

The usage is the module's docstring, whose "Usage: NAME ..." paragraph
gives the usage line(s) and the command's name, so it is written once.
"""

import math
import sys


class Command:
    def __init__(self, doc: str):
        paragraphs = doc.strip().split("\n\n")
        self.usage = next(part for part in paragraphs if part.startswith("Usage: "))
        self.name = self.usage.split()[1]
        # The usage first, as the shell commands' --help has it.
        self.help = "\n\n".join([self.usage, *(part for part in paragraphs if part != self.usage)])

    def parse(self, args: list[str], least: int, most: float | None = None, *, flags: tuple[str, ...] = (),
              options: tuple[str, ...] = ()) -> tuple[list[str], dict[str, str | bool]]:
        """The arguments that are not options, between `least` and `most`
        of them (exactly `least` when `most` is None), and the options
        given: each of `flags` alone (True), each of `options` with the
        value after it. Answers -h/--help and refuses anything else."""
        if "-h" in args or "--help" in args:
            print(self.help)
            sys.exit(0)
        most = least if most is None else most
        rest, given = list(args), {}
        positional = []
        while rest:
            arg = rest.pop(0)
            if arg in flags:
                given[arg] = True
            elif arg in options:
                if not rest:
                    self.usage_error(f"{arg} needs a value")
                given[arg] = rest.pop(0)
            elif arg.startswith("-") and arg != "-":
                self.usage_error(f"unknown option {arg}")
            else:
                positional.append(arg)
        if not least <= len(positional) <= most:
            wanted = (f"{least}" if least == most else f"{least} or more" if most == math.inf
                      else f"{least} to {int(most)}")
            self.usage_error(f"expected {wanted} argument(s), got {len(positional)}")
        return positional, given

    def usage_error(self, message: str):
        sys.stderr.write(f"{self.name}: {message}\n{self.usage}\nTry '{self.name} --help'.\n")
        sys.exit(2)

    def fail(self, message: str) -> int:
        """Says what went wrong; the caller returns the status it gives."""
        sys.stderr.write(f"{self.name}: {message}\n")
        return 1
