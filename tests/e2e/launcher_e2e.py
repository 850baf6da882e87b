#!/usr/bin/env python3
"""Drives the real launcher.exe under Wine, headless, in a throwaway prefix.

What the launcher does is observed from outside only: a relay trace of
MessageBoxW and ShellExecuteW with their string arguments, and a recording
stand-in for the browsers and the shell's http(s) handler.

Usage: launcher_e2e.py [BUILD_DIR] [UNITTEST OPTIONS AND TESTS]   (the Windows build folder)
"""

import contextlib
import os
import re
import shutil
import subprocess
import threading
import unittest
from pathlib import Path

from support import pe
from support.build import Build
from support.pe import icon_images, png_size
from support.scratch import class_folder
from support.suite import run_suite
from support.wine import Wine, decode_wine_string, parse_trace, relay_calls

# objbase.h's and winbase.h's values, as the relay trace shows them.
COINIT_APARTMENTTHREADED, COINIT_DISABLE_OLE1DDE = 0x2, 0x4
EXTENDED_STARTUPINFO_PRESENT, PROC_THREAD_ATTRIBUTE_HANDLE_LIST = 0x80000, 0x20002
LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800

# The most UTF-16 units a command line may hold, its closing NUL not counted.
MAX_COMMAND_LINE = 32766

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


def stand_in(importer: Path, planted: Path):
    """The first DLL that `importer` imports and `planted` can stand in for:
    one whose functions that it takes `planted` all exports; None if none."""
    imports, _ = pe.tables(pe.dump(importer))
    _, exports = pe.tables(pe.dump(planted))
    return next((dll.lower() for dll, functions in imports.items() if functions and functions <= exports), None)


@contextlib.contextmanager
def fifo_writer(fifo: Path, data: bytes):
    """A writer waiting at `fifo` for its first reader, to give it `data`."""
    def write():
        try:
            with open(fifo, "wb") as pipe:  # blocks until a reader opens the FIFO
                pipe.write(data)
        except BrokenPipeError:
            pass  # the reader closed it unread
    thread = threading.Thread(target=write)
    thread.start()
    try:
        yield
    finally:
        # A reader of our own releases the writer should nothing have opened it.
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        thread.join()
        os.close(reader)


class Outcome:
    def __init__(self, exit_code, trace, record, capture, caption):
        self.exit_code = exit_code
        self.trace = trace
        self.notices, self.shell = parse_trace(trace)
        self.debug = parse_debug_lines(trace, caption)
        self.starts = parse_record(record)
        # What the runner saw of the launcher's captured output (runner.cpp).
        self.capture = capture.read_text() if capture.exists() else None


class LauncherE2E(unittest.TestCase):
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
        LauncherE2E.count += 1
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

    # Failures ------------------------------------------------------------

    def test_address_failures_show_their_text_and_open_nothing(self):
        said = self.config.said
        cases = [(None, said.missing), (b"ftp://192.0.2.7", said.invalid), (b"http://192.0.2.7/game", said.invalid),
                 (b"\xef\xbb\xbfhttp://192.0.2.7:65536\n", said.bad_port), (b"http://192.0.2.7:0", said.bad_port),
                 # No registered name is longer than 255 characters; one that is
                 # would also make a launch URL too long for a command line.
                 (b"http://" + b"a" * 256 + b"\n", said.invalid), (b"http://" + b"a" * 33000 + b"\n", said.invalid),
                 # Nor is a port of more than 255 digits: leading zeros are no
                 # way round.
                 (b"http://h:" + b"0" * 252 + b"8080\n", said.bad_port),
                 (b"http://h:" + b"0" * 33000 + b"8080\n", said.bad_port)]
        for i, (address, text) in enumerate(cases):
            with self.subTest(text=text, address=address[:40] if address else None):
                exe = self.install(self.case / f"fail{i}", address)
                self.browser(self.case / "pf", EDGE)
                outcome = self.launch(exe)
                self.assert_notice(outcome, text)
                self.assertEqual(outcome.trace.count("Call shell32.ShellExecuteW("), 0)
                self.assertEqual(outcome.starts, [])

    def test_address_file_past_the_size_limit_is_refused_at_once(self):
        exe = self.install(self.case / "app", None)
        with open(self.case / "app" / "server_address.txt", "wb") as sparse:
            sparse.truncate(30 << 30)
        outcome = self.launch(exe)
        self.assert_notice(outcome, self.config.said.invalid)
        self.assertEqual(outcome.shell, [])

    def test_megabytes_of_padding_still_open_the_game(self):
        padding = b" " * (5 << 20)
        outcome = self.launch(self.install(self.case / "app", padding + b"http://192.0.2.12\r\n" + padding))
        self.assertEqual([c["file"] for c in outcome.shell], ["http://192.0.2.12" + self.config.said.query])
        self.assertEqual(outcome.notices, [])

    def test_address_file_that_is_a_folder_is_missing(self):
        exe = self.install(self.case / "app", None)
        (self.case / "app" / "server_address.txt").mkdir()
        self.assert_notice(self.launch(exe), self.config.said.missing)

    def test_address_file_that_another_program_holds_open_is_read(self):
        # An editor, or a tool that updates or replaces the address, may hold
        # the file open to write or delete it while the player starts the game.
        exe = self.install(self.case / "app", b"http://192.0.2.14\n")
        outcome = self.launch(exe, variables={"E2E_WRITER": exe.parent / "server_address.txt"})
        self.assertEqual(outcome.notices, [])
        self.assertEqual([c["file"] for c in outcome.shell], ["http://192.0.2.14" + self.config.said.query])

    def test_address_file_linked_to_a_device_or_pipe_is_missing(self):
        # Wine opens what a Unix link names. Only a file on disk is read: a
        # device could feed the run without end and a pipe could stall it,
        # or hand over an address that no file holds.
        cases = [("/dev/zero", None), ("/dev/null", None), ("fifo", None), ("fifo", b"http://192.0.2.13\n")]
        for i, (target, written) in enumerate(cases):
            with self.subTest(target=target, writer=written is not None):
                exe = self.install(self.case / f"app{i}", None)
                if target == "fifo":
                    target = exe.parent / "fifo"
                    os.mkfifo(target)
                (exe.parent / "server_address.txt").symlink_to(target)
                with fifo_writer(target, written) if written else contextlib.nullcontext():
                    outcome = self.launch(exe)
                self.assert_notice(outcome, self.config.said.missing)
                self.assertEqual(outcome.shell, [])
                self.assertEqual(outcome.starts, [])

    # The shell -----------------------------------------------------------

    def test_shell_opens_the_url_when_no_browser_is_installed(self):
        outcome = self.launch(self.install(self.case / "app"))
        url = "http://192.0.2.7:8080" + self.config.said.query
        self.assertEqual(len(outcome.shell), 1)
        call = outcome.shell[0]
        self.assertEqual((call["owner"], call["operation"], call["file"], call["parameters"], call["directory"],
                          call["show"]), (0, "open", url, 0, 0, 1))
        self.assertGreater(call["result"], 32)
        self.assertEqual(outcome.notices, [])
        self.assertEqual([s["args"][1:] for s in outcome.starts], [[url]], "the handler got the URL")
        # Wine's shell opens the URL alike in any COM apartment, so the set-up
        # is read from the relay trace. On Windows the shell may hand the verb
        # to extensions that work only in a single-threaded apartment, set up
        # on the thread that calls ShellExecuteW.
        shell_call = relay_calls(outcome.trace, "ShellExecuteW")[0]
        self.assertEqual([(c.thread, c.values) for c in relay_calls(outcome.trace, "CoInitializeEx")
                          if c.at < shell_call.at],
                         [(shell_call.thread, [0, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE])])
        # The DLLs bound at the moment of the call come from the system folder
        # alone. The process's default search order already says so, and Wine
        # finds its own DLLs alike either way, so the flag is read from the
        # relay trace: where setting that default failed, Windows would
        # otherwise search the launcher's folder for them.
        loads = [c.values[2] for c in relay_calls(outcome.trace, "LoadLibraryExW")
                 if (c.strings[0] or "").lower() in ("shell32.dll", "ole32.dll")]
        self.assertTrue(loads, "shell32 and ole32 bound by name")
        self.assertEqual(set(loads), {LOAD_LIBRARY_SEARCH_SYSTEM32})

    def test_shell_refusal_is_one_notice_ending_with_the_url(self):
        self.wine.handle_urls(accept=False)
        outcome = self.launch(self.install(self.case / "app", b"https://Game.example:8443/"))
        url = "https://Game.example:8443" + self.config.said.query
        self.assertEqual([c["result"] for c in outcome.shell], [31])
        self.assert_notice(outcome, self.config.said.refused + url)

    # Browsers ------------------------------------------------------------

    def test_edge_wins_from_the_first_base_folder_that_has_it(self):
        x86, pf, local = self.bases()
        edge = self.browser(pf, EDGE)
        self.browser(local, EDGE)
        self.browser(x86, CHROME)
        outcome = self.launch(self.install(self.case / "app"))
        self.assertEqual(len(outcome.starts), 1)
        self.assertEqual(outcome.starts[0]["args"][0], self.wine.windows(edge))
        self.assertEqual(outcome.shell, [])
        self.assertEqual(outcome.notices, [])

    def test_edge_that_cannot_start_gives_way_to_chrome_under_localappdata(self):
        # A folder named msedge.exe, and a text file: Windows' text for the
        # latter holds an insert, "%1", that nothing fills in.
        for kind, reason in (("folder", None), ("text file", "Bad EXE format for %1.")):
            with self.subTest(msedge=kind):
                (self.case / "record.txt").unlink(missing_ok=True)
                x86, pf, local = self.bases()
                shutil.rmtree(x86 / "Microsoft", ignore_errors=True)
                (x86 / EDGE).parent.mkdir(parents=True)
                if kind == "folder":
                    (x86 / EDGE).mkdir()
                else:
                    (x86 / EDGE).write_text("not a program\n")
                chrome = self.browser(local, CHROME)
                outcome = self.launch(self.install(self.case / "app"))
                self.assertEqual([s["args"][0] for s in outcome.starts], [self.wine.windows(chrome)])
                self.assertEqual(outcome.shell, [])
                # The trace tells support which browser was missing and why one
                # failed: the call that failed, then Windows' words without the
                # line break they end in.
                windows = self.wine.windows
                self.assertEqual(outcome.debug[0],
                                 "address file: " + windows(self.case / "app" / "server_address.txt"))
                self.assertEqual(outcome.debug[1], "launch URL: http://192.0.2.7:8080" + self.config.said.query)
                failed = re.fullmatch("could not start " + re.escape(windows(x86 / EDGE)) + r": CreateProcessW: (.*\S)",
                                      outcome.debug[2])
                self.assertIsNotNone(failed, repr(outcome.debug[2]))
                if reason:
                    self.assertEqual(failed.group(1), reason)
                self.assertEqual(outcome.debug[3:], [
                    "not found: " + windows(pf / EDGE), "not found: " + windows(local / EDGE),
                    "not found: " + windows(x86 / CHROME), "not found: " + windows(pf / CHROME),
                    "started: " + windows(chrome)])

    def test_edge_is_started_from_the_path_that_was_checked(self):
        # Windows drops a trailing dot from a folder's name when it opens a
        # path; the check must see the same file the start does.
        x86, _, _ = self.bases()
        edge = self.browser(x86, EDGE)
        outcome = self.launch(self.install(self.case / "app"),
                              variables={"ProgramFiles(x86)": self.wine.windows(x86) + "."})
        self.assertEqual([s["args"][0] for s in outcome.starts], [self.wine.windows(edge)])
        self.assertEqual(outcome.shell, [])

    def test_base_folders_that_are_not_absolute_are_never_searched(self):
        # Resolved against the working directory, they would start whatever
        # a download folder holds.
        downloads = self.case / "Downloads"
        planted = [self.browser(downloads, EDGE), self.browser(downloads / "x", CHROME)]
        outcome = self.launch(self.install(self.case / "app"), cwd=downloads,
                              variables={"ProgramFiles(x86)": None, "ProgramFiles": ".", "ProgramW6432": ".",
                                         "LOCALAPPDATA": "x"})
        started = [s["args"][0] for s in outcome.starts]
        for program in planted:
            self.assertNotIn(self.wine.windows(program), started)
        self.assertEqual([c["file"] for c in outcome.shell], ["http://192.0.2.7:8080" + self.config.said.query])

    def test_program_files_x86_unset(self):
        _, pf, _ = self.bases()
        edge = self.browser(pf, EDGE)
        outcome = self.launch(self.install(self.case / "app"), variables={"ProgramFiles(x86)": None})
        self.assertEqual([s["args"][0] for s in outcome.starts], [self.wine.windows(edge)])

    def test_browser_receives_exactly_one_app_argument(self):
        x86, _, _ = self.bases()
        self.browser(x86, EDGE)
        # Sub-delimiters are legal in a host and must not split the argument.
        outcome = self.launch(self.install(self.case / "app", b"http://a&b=(c)'d;e\n"))
        self.assertEqual(len(outcome.starts), 1)
        start = outcome.starts[0]
        self.assertEqual(start["args"][1:], ["--app=http://a&b=(c)'d;e" + self.config.said.query])
        self.assertEqual(start["stdio"], "char char char", "std streams on the NUL device")
        self.assertEqual(start["cwd"].rstrip("\\"), self.wine.windows(self.case / "app"))

    def test_browser_holds_nothing_of_the_launcher_but_the_nul_device(self):
        # A script that reads the launcher's output must see it end with the
        # launcher, not when the player closes the game: the browser's std
        # streams are the NUL device, and it inherits no other handle.
        x86, _, _ = self.bases()
        edge = self.browser(x86, EDGE)
        outcome = self.launch(self.install(self.case / "app"), capture=True)
        self.assertEqual(len(outcome.starts), 1)
        start = outcome.starts[0]
        self.assertIsNotNone(start["nul"], "the NUL device has a name to compare with")
        self.assertEqual(start["names"], [start["nul"]] * 3, "stdin, stdout and stderr are the NUL device")
        # Name and type alone would not tell the read end from the write end.
        stdin, stdout, stderr = start["access"]
        self.assertTrue(stdin.startswith("r") and stdout.endswith("w") and stderr.endswith("w"),
                        f"stdin reads, stdout and stderr write: {start['access']}")
        self.assertEqual(outcome.capture, "released", "the launcher's output stays open while the browser runs")
        # Wine gives a program the std handles it is started with whether it
        # inherits handles or not, and whatever the list of handles to inherit
        # holds, so these two are read from the relay trace. On Windows the
        # browser would find no handle behind a std handle it did not inherit:
        # handles are inherited, and the list holds both NUL handles (stdin's,
        # and the one stdout and stderr share).
        started = [c for c in relay_calls(outcome.trace, "CreateProcessW") if c.strings[0] == self.wine.windows(edge)]
        self.assertEqual(len(started), 1)
        self.assertEqual(started[0].values[4], 1, "bInheritHandles")
        self.assertTrue(started[0].values[5] & EXTENDED_STARTUPINFO_PRESENT)
        listed = [(c.values[2], c.values[4]) for c in relay_calls(outcome.trace, "UpdateProcThreadAttribute")
                  if c.thread == started[0].thread and c.at < started[0].at]
        self.assertEqual(listed, [(PROC_THREAD_ATTRIBUTE_HANDLE_LIST, 2 * 8)], "two 64-bit handles listed")

    def test_command_line_that_windows_would_cut_short_starts_nothing(self):
        # A launch URL is too short for this, and so are the paths Wine takes,
        # so the launcher's start of a browser is run alone (start_probe.exe),
        # on the longest command line Windows takes whole and on one unit more.
        # The probe also reads the start-up structure's size, which Wine does
        # not: with an attribute list Windows asks for a STARTUPINFOEXW's, and
        # does not say what it does with less (the list of handles to inherit
        # ignored, so that the browser holds a script's pipe, or no start).
        x86, _, _ = self.bases()
        program = self.wine.windows(self.browser(x86, EDGE))
        probe = self.case / "probe" / "start_probe.exe"
        probe.parent.mkdir()
        shutil.copy(self.config.folder / "e2e" / "start_probe.exe", probe)
        report = self.case / "report.txt"
        for units, fits in ((MAX_COMMAND_LINE, True), (MAX_COMMAND_LINE + 1, False)):
            with self.subTest(units=units):
                (self.case / "record.txt").unlink(missing_ok=True)
                length = units - len(f'"{program}" ')
                outcome = self.launch(probe, variables={"E2E_PROGRAM": program, "E2E_LENGTH": str(length),
                                                        "E2E_REPORT": report})
                lines = [line.split(" ", 1) for line in report.read_text().splitlines()]
                _, extended = lines[0][1].split()
                created = [line[1].split() for line in lines if line[0] == "create"]
                if fits:
                    self.assertEqual([c[:2] for c in created], [[extended, "1"]],
                                     "one start with a STARTUPINFOEXW's size, handles inherited")
                    self.assertEqual(lines[-1], ["started"])
                    self.assertEqual([s["args"][1:] for s in outcome.starts], [["a" * length]])
                else:
                    self.assertEqual(created, [], "CreateProcessW is not called")
                    self.assertEqual(lines[-1][0], "failed")
                    self.assertEqual(outcome.starts, [])

    def test_longest_hosts_and_ports_reach_the_browser_whole(self):
        # 255 code points is the most a host may hold, and four-byte ones make
        # the longest launch URL; with a port of 255 digits, the most it may
        # hold, it is the longest launch URL there is.
        x86, _, _ = self.bases()
        self.browser(x86, EDGE)
        longest_port = "0" * 250 + "65535"
        for i, (written, launched, port) in enumerate([("a" * 255, "a" * 255, "65535"),
                                                        ("😀" * 255, "%F0%9F%98%80" * 255, longest_port)]):
            with self.subTest(host=written[:3], port=port[-5:]):
                record = self.case / "record.txt"
                record.unlink(missing_ok=True)
                outcome = self.launch(self.install(self.case / f"app{i}", f"https://{written}:{port}\n".encode()))
                self.assertEqual([s["args"][1:] for s in outcome.starts],
                                 [["--app=https://" + launched + ":" + port + self.config.said.query]])
                self.assertEqual(outcome.notices, [])

    # Where the launcher lives --------------------------------------------

    def test_folder_with_spaces_and_polish_letters(self):
        x86, _, _ = self.bases()
        self.browser(x86, EDGE)
        outcome = self.launch(self.install(self.case / "Gry" / "Zażółć gęślą", b"http://192.0.2.9\n"))
        self.assertEqual(outcome.starts[0]["args"][1:], ["--app=http://192.0.2.9" + self.config.said.query])

    def test_paths_of_260_characters_and_more(self):
        # The executable's own path may reach MAX_PATH and beyond (the buffer
        # for it grows until the path fits, twice over at 600); a path cut
        # short would name no address file. The address file's path passes
        # 260 in each case.
        for length in (259, 260, 600):
            with self.subTest(length=length):
                exe = self.install(self.long_folder(self.case / f"long{length}", length), b"http://192.0.2.10\n")
                self.assertEqual(len(self.wine.windows(exe)), length)
                outcome = self.launch(exe, cwd=self.case)
                self.assertEqual(outcome.notices, [])
                self.assertEqual([c["file"] for c in outcome.shell], ["http://192.0.2.10" + self.config.said.query])

    def test_working_directory_elsewhere_with_a_decoy(self):
        decoy = self.case / "elsewhere"
        decoy.mkdir()
        (decoy / "server_address.txt").write_bytes(b"http://198.51.100.1\n")
        outcome = self.launch(self.install(self.case / "app", b"http://192.0.2.11\n"), cwd=decoy)
        self.assertEqual([c["file"] for c in outcome.shell], ["http://192.0.2.11" + self.config.said.query])

    def test_planted_dll_beside_the_exe_is_never_loaded(self):
        # Planted under the name of a DLL that this Wine's user32 imports, so
        # that an unrestricted search would load it with user32; and under
        # imm32's, which user32 loads by name once it runs, by the process's
        # default search order, as a system DLL may load any other.
        planted = self.config.folder / "e2e" / "planted.dll"
        imported = stand_in(self.wine.drive / "windows" / "system32" / "user32.dll", planted)
        self.assertIsNotNone(imported, "user32 imports nothing the planted DLL exports all of")
        for name in (imported, "imm32.dll"):
            with self.subTest(dll=name):
                app = self.case / f"Downloads-{Path(name).stem}"
                exe = self.install(app, b"ftp://x\n")  # ends in a notice, so user32 is loaded
                shutil.copy(planted, app / name)
                shutil.copy(self.config.folder / "e2e" / "unsafe_loader.exe", app / "unsafe_loader.exe")
                prefer_planted = {"WINEDLLOVERRIDES": self.wine.env["WINEDLLOVERRIDES"] + f";{Path(name).stem}=n,b"}
                marker = app / f"{name}.loaded"
                outcome = self.launch(exe, extra_env=prefer_planted)
                self.assertFalse(marker.exists(), f"the launcher loaded the planted {name}")
                self.assert_notice(outcome, self.config.said.invalid)
                # The control: an ordinary load of user32 from that folder does
                # pick it up, so the check above can fail.
                self.wine.run([self.wine.windows(app / "unsafe_loader.exe")], extra_env=prefer_planted)
                self.assertTrue(marker.exists(), f"control: the planted {name} should load")

class ExecutableImage(unittest.TestCase):
    config: Build  # the command line's, set by run_suite

    def test_pe32_plus_gui_with_only_system_imports(self):
        dumped = pe.dump(self.config.folder / "launcher.exe")
        self.assertRegex(dumped, r"Magic\s+020b\s+\(PE32\+\)")
        self.assertRegex(dumped, r"Subsystem\s+00000002\s+\(Windows GUI\)")
        imports, _ = pe.tables(dumped)
        self.assertEqual(sorted(name.lower() for name in imports), ["kernel32.dll", "msvcrt.dll"])

    def test_one_icon_group_with_five_png_sizes(self):
        exe = str(self.config.folder / "launcher.exe")
        listing = subprocess.run(["wrestool", "-l", exe], capture_output=True, text=True, check=True).stdout
        self.assertEqual(re.findall(r"--type=14 --name=(\S+)", listing), ["1"], "Explorer shows the first group")
        sizes = []
        for image in icon_images(exe):
            self.assertEqual(image[:8], b"\x89PNG\r\n\x1a\n")
            sizes.append(png_size(image))
        self.assertEqual(sizes, [(16, 16), (24, 24), (32, 32), (48, 48), (256, 256)])


if __name__ == "__main__":
    run_suite(Build.read, build="build/windows-release")
