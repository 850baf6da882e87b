"""The lint test (CTest's `lint`): each folder's include rule as its README
states it (include_rules.py), the C++ files against .clang-format,
shellcheck's errors and warnings on the shell of scripts/ and .ci/, and
pyflakes on every Python file. It prints each finding as FILE:LINE: ... and
fails if there is any.

Usage: lint.py

The three tools run in the build root, whose versions toolchain.lock sets,
so that the verdict is the same on every host; the files they read are
those of the tree as it is (but what .gitignore names), found by name and,
for a command without a suffix, by its first line.
"""

import fnmatch
import os
import re
import subprocess
import sys
from pathlib import Path

import include_rules
from command import Command

CHECKOUT = Path(__file__).resolve().parents[2]
COMMAND = Command(__doc__)
SHELL = re.compile(r"^#!\s*/(?:usr/)?bin/(?:env\s+)?(?:ba|da)?sh\b")
LOCATED = re.compile(r"^[^\s:]+:\d+:")
PYTHON = re.compile(r"^#!\s*/(?:usr/)?bin/(?:env\s+)?python3?\b")


def ignored(top: Path) -> list[str]:
    """The top .gitignore's patterns, in the forms the project's take:
    "/build/" at the top only, "__pycache__/" anywhere."""
    lines = (top / ".gitignore").read_text().splitlines() if (top / ".gitignore").is_file() else []
    return [line.strip().rstrip("/") for line in lines if line.strip() and not line.startswith("#")]


def tree_files(top: Path) -> list[str]:
    """The tree's files as they are, but git's own and what .gitignore
    names: read from the folder itself, not from git, since
    scripts/in-debian's copy has no .git, and a new file is checked before
    it is added."""
    patterns = ignored(top)

    def kept(path: str) -> bool:
        name = path.rsplit("/", 1)[-1]
        return name != ".git" and not any(fnmatch.fnmatch(f"/{path}", pattern) if pattern.startswith("/")
                                          else fnmatch.fnmatch(name, pattern) for pattern in patterns)

    found = []
    for folder, folders, names in os.walk(top):
        here = Path(folder).relative_to(top).as_posix()
        prefix = "" if here == "." else f"{here}/"
        folders[:] = [name for name in folders if kept(prefix + name)]
        found += [prefix + name for name in names if kept(prefix + name) and (Path(folder) / name).is_file()]
    return sorted(found)


def starts(top: Path, name: str, program: re.Pattern) -> bool:
    """Whether a file with no suffix (a command) starts with `program`'s #! line."""
    if "." in Path(name).name:
        return False
    with (top / name).open("rb") as file:
        return bool(program.match(file.readline(200).decode("utf-8", "replace")))


def shell_files(top: Path, files: list[str]) -> list[str]:
    return [name for name in files if name.startswith(("scripts/", ".ci/"))
            and (name.endswith(".sh") or starts(top, name, SHELL))]


def python_files(top: Path, files: list[str]) -> list[str]:
    return [name for name in files if name.endswith(".py") or starts(top, name, PYTHON)]


def cpp_files(files: list[str]) -> list[str]:
    # tables.inc is written by scripts/make-idna-tables, not by hand.
    return [name for name in files if name.endswith((".cpp", ".h"))]


def buildroot(args: list[str]) -> subprocess.CompletedProcess:
    """The buildroot module's command (run ARGV...: ARGV in the build root,
    from the checkout's top there), its output held."""
    return subprocess.run([sys.executable, "-m", "buildroot", *args], cwd=CHECKOUT, capture_output=True, text=True)


def in_root(argv: list[str]) -> subprocess.CompletedProcess:
    return buildroot(["run", *argv])


def tool_findings(top: Path, files: list[str]) -> list[str]:
    # A root that ran nothing would pass every file: each tool must answer
    # first.
    versions = in_root(["sh", "-c", "clang-format --version && shellcheck --version && pyflakes3 --version"])
    said = versions.stdout + versions.stderr
    if versions.returncode != 0 or not all(tool in said for tool in ("clang-format", "ShellCheck", "Python")):
        return [f"the build root's clang-format, shellcheck and pyflakes3 did not answer: {said.strip() or 'nothing'}"]
    found = []
    runs = [
        ("clang-format", ["clang-format", "--dry-run", "--Werror"], cpp_files(files)),
        ("shellcheck", ["shellcheck", "--severity=warning", "--format=gcc"], shell_files(top, files)),
        ("pyflakes", ["pyflakes3"], python_files(top, files)),
    ]
    for name, argv, given in runs:
        if not given:  # clang-format would read stdin, the others refuse
            continue
        result = in_root([*argv, *given])
        said = (result.stdout + result.stderr).splitlines()
        # Each finding by its FILE:LINE line; clang-format's quoted source
        # and caret below it add nothing.
        located = [line for line in said if LOCATED.match(line)]
        if result.returncode != 0:
            found += located or said or [f"{name} failed with exit status {result.returncode} and said nothing"]
    return found


def main(args: list[str], top: Path = CHECKOUT) -> int:
    COMMAND.parse(args, 0)
    # Made on first use, as for a release build; a note that its versions
    # are not the lock's says nothing about the tree, and is not shown.
    ensured = buildroot(["ensure"])
    if ensured.returncode != 0:
        sys.stderr.write(ensured.stderr)
        return COMMAND.fail("the build root, which holds the tools, could not be made (see above)")
    files = tree_files(top)
    try:
        found = include_rules.check(top, files)
    except include_rules.RuleError as error:
        found = [str(error)]
    found += tool_findings(top, files)
    for line in found:
        print(line)
    if found:
        sys.stdout.flush()
        return COMMAND.fail(f"{len(found)} finding(s) above")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
