"""What the Wine suites of launcher.exe share: a case class that runs the
real exe under Wine, headless, in a throwaway prefix, and reads what it did
from outside only: a relay trace of MessageBoxW and ShellExecuteW with their
string arguments, and a recording stand-in for the browsers and the shell's
http(s) handler."""

import re
import shutil
import unittest
from pathlib import Path

from support.build import Build
from support.scratch import class_folder
from support.suite import run_suite
from support.wine import Wine, decode_wine_string, parse_trace

# Windows' facts that the suites test against, in one place. Written out
# here rather than read from the build: were the launcher's own copies
# wrong, a suite that took them from it could not tell.
# The most UTF-16 units a command line may hold, its closing NUL not counted.
MAX_COMMAND_LINE = 32766
# The browsers the launcher looks for, below each base folder.
EDGE = "Microsoft/Edge/Application/msedge.exe"
CHROME = "Google/Chrome/Application/chrome.exe"


def parse_record(path: Path):
    """The starts the recorder saw, each as a dict of its recorded items."""
    starts = []
    if not path.exists():
        return starts
    for line in path.read_text().splitlines():
        key, _, value = line.partition(" ")
        if key == "start":
            starts.append(dict(args=[]))
        elif key == "arg":
            starts[-1]["args"].append(bytes.fromhex(value).decode())
        elif key in ("line", "cwd"):
            starts[-1][key] = bytes.fromhex(value).decode()
        elif key == "stdio":
            starts[-1][key] = value
        elif key == "access":
            starts[-1][key] = value.split()
        elif key == "names":
            starts[-1][key] = [None if name == "-" else bytes.fromhex(name).decode() for name in value.split()]
        elif key == "nul":
            starts[-1][key] = None if value == "-" else bytes.fromhex(value).decode()
    return starts


def parse_debug_lines(trace: str, caption: str):
    """The launcher's own trace lines, as OutputDebugStringW gave them, each
    after the caption that starts it."""
    prefix = caption + ": "
    lines = []
    # Wine 8 reports OutputDebugStringW on its warn+seh channel, as ANSI.
    for m in re.finditer(r'warn:seh:OutputDebugStringA "((?:[^"\\]|\\.)*)"', trace):
        line = decode_wine_string(m.group(1))
        if line.startswith(prefix):
            lines.append(line[len(prefix):])
    return lines


class Outcome:
    def __init__(self, exit_code, trace, record, capture, caption):
        self.exit_code = exit_code
        self.trace = trace
        self.notices, self.shell = parse_trace(trace)
        self.debug = parse_debug_lines(trace, caption)
        self.starts = parse_record(record)
        # What the runner saw of the launcher's captured output (runner.cpp).
        self.capture = capture.read_text() if capture.exists() else None


class LauncherCase(unittest.TestCase):
    """launcher.exe run through runner.exe in a Wine prefix of the class's
    own, each test in a folder of its own on the prefix's drive."""

    config: Build  # the command line's, set by run_suite
    wine: Wine

    @classmethod
    def setUpClass(cls):
        build = cls.config.folder
        missing = [name for name in ("launcher.exe", "e2e/runner.exe", "e2e/record_args.exe")
                   if not (build / name).is_file()]
        if missing:
            raise RuntimeError(f"{build} lacks {', '.join(missing)}: build it with scripts/build")
        # Cleanups run even when the set-up fails half-way, last added first.
        cls.tmp = class_folder(cls, "e2e")
        cls.wine = Wine.for_class(cls, cls.tmp)
        cls.wine.install_helpers(build)
        cls.count = 0

    def setUp(self):
        type(self).count += 1
        self.case = self.wine.drive / "e2e" / f"case{self.count}"
        self.case.mkdir(parents=True)
        self.wine.handle_urls(accept=True)

    # Helpers -------------------------------------------------------------

    def install(self, folder: Path, address=b"http://192.0.2.7:8080\r\n") -> Path:
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copy(self.config.folder / "launcher.exe", folder / "launcher.exe")
        if address is not None:
            (folder / "server_address.txt").write_bytes(address)
        return folder / "launcher.exe"

    def browser(self, base: Path, relative: str) -> Path:
        path = base / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(self.config.folder / "e2e" / "record_args.exe", path)
        return path

    def bases(self):
        """Three empty base folders, as a machine without the browsers has."""
        names = ("pfx86", "pf", "local")
        for name in names:
            (self.case / name).mkdir(exist_ok=True)
        return [self.case / name for name in names]

    def long_folder(self, folder: Path, length: int) -> Path:
        """A folder below `folder` whose launcher.exe has a path of `length`
        characters, in parts of at most 60 with Polish letters."""
        room = length - len(self.wine.windows(folder)) - 1 - len("\\launcher.exe")
        parts = []
        while room > 0:
            take = min(60, room) if room - min(60, room) != 1 else 58
            parts.append("ż" * 5 + "d" * (take - 5) if take > 5 else "d" * take)
            room -= take + 1
        return folder.joinpath(*parts)

    def launch(self, exe: Path, variables=None, cwd=None, extra_env=None, capture=False) -> Outcome:
        """Runs `exe` through runner.exe; with `capture`, as a script that reads
        its output through a pipe."""
        x86, pf, local = self.bases()
        record = self.case / "record.txt"
        captured = self.case / "capture.txt"
        captured.unlink(missing_ok=True)
        settings = {"ProgramFiles(x86)": x86, "ProgramFiles": pf, "ProgramW6432": pf, "LOCALAPPDATA": local}
        settings.update(variables or {})
        args = [f"E2E_RECORD={self.wine.windows(record)}"]
        if capture:
            args.append(f"E2E_CAPTURE={self.wine.windows(captured)}")
        for name, value in settings.items():
            # A Path is a folder of the case; a str is passed as it stands.
            value = self.wine.windows(value) if isinstance(value, Path) else value
            args.append(name if value is None else f"{name}={value}")
        trace_file = self.case / "trace.txt"
        with open(trace_file, "wb") as trace:
            code = self.wine.run([self.wine.windows(self.wine.bin / "runner.exe"),
                                  self.wine.windows(cwd or exe.parent), self.wine.windows(exe), *args],
                                 extra_env=dict({"WINEDEBUG": "+relay,warn+seh"}, **(extra_env or {})),
                                 stderr=trace)
        outcome = Outcome(code, trace_file.read_text(errors="replace"), record, captured, self.config.said.caption)
        self.assertEqual(outcome.exit_code, 0, "the launcher always exits with 0")
        self.assertLessEqual(len(outcome.notices), 1, "at most one notice a run")
        return outcome

    def assert_notice(self, outcome: Outcome, text: str):
        self.assertEqual(outcome.notices, [(0, text, self.config.said.caption, 0x10)])


def main() -> None:
    run_suite(Build.read, build="build/windows-release")
