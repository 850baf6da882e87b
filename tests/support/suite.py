"""A suite's command line and run: the folders it takes first, read once
into one configuration that its test classes share, and unittest's options
and test names after them."""

import sys
import unittest
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

from support.processes import interrupt_on_sigterm


@dataclass(frozen=True)
class BuildFolder:
    """The configuration of a suite that takes one build folder alone."""
    build: Path


def split_folders(argv: list[str], defaults: dict[str, str]) -> tuple[dict[str, Path], list[str]]:
    """The folders that lead `argv` (those left out take their defaults),
    by name and resolved from the current folder, and what follows them.
    A folder is any leading argument before the first option, so that
    `-k NAME` alone runs on the defaults."""
    given = []
    rest = list(argv)
    while rest and len(given) < len(defaults) and not rest[0].startswith("-"):
        given.append(rest.pop(0))
    values = given + list(defaults.values())[len(given):]
    return {name: Path(value).resolve() for name, value in zip(defaults, values)}, rest


def case_classes(module) -> list[type[unittest.TestCase]]:
    """The test classes that unittest.main finds in `module`, its own base classes left out."""
    return [value for value in vars(module).values()
            if isinstance(value, type) and issubclass(value, unittest.TestCase)
            and not value.__module__.startswith("unittest.")]


def run_suite(configure: Callable[..., object], /, *, usage: str = "", **folders: str) -> None:
    """unittest.main on the running script's tests, configured from its
    command line: `folders` names the folders it takes first, in order, each
    with its default; `usage`, what the folders are, follows the script's own
    text in --help, for the scripts that share them. `configure` is called
    once with them by name, resolved, and gives an immutable value that
    every test class of the script finds as its `config`; the arguments
    after the folders go to unittest.

    The class clean-ups of those classes, and the module's, run after
    Ctrl-C or SIGTERM too, which skip them."""
    main = sys.modules["__main__"]
    paths, rest = split_folders(sys.argv[1:], folders)
    cases = case_classes(main)
    if {"-h", "--help"} & set(rest):
        # unittest prints its own options after this, and exits.
        print("\n".join(part.strip("\n") for part in (main.__doc__ or "", usage) if part)
              + "\n\nA folder left out is taken from the current one: "
              + ", ".join(f"{name} {default}" for name, default in folders.items()) + ".\n")
    else:
        absent = [f"{name} {path}" for name, path in paths.items() if not path.is_dir()]
        if absent:
            print(f"{Path(sys.argv[0]).name}: no such folder: {', '.join(absent)}", file=sys.stderr)
            sys.exit(2)
        config = configure(**paths)
        for case in cases:
            case.config = config
    interrupt_on_sigterm()
    try:
        unittest.main(module=main, argv=[sys.argv[0], *rest], verbosity=2)
    finally:
        for case in cases:
            case.doClassCleanups()
        unittest.case.doModuleCleanups()
