#!/usr/bin/env python3
"""What launcher.exe starts under Wine for a good address: the browser it
finds first, with one argument and nothing of its own inherited, or else
the shell's handler for the URL, and one notice when that refuses too.

Usage: launcher_e2e.py [BUILD_DIR] [UNITTEST OPTIONS AND TESTS]   (the Windows build folder)
"""

import re
import shutil
from pathlib import Path

from launcher_case import CHROME, EDGE, MAX_COMMAND_LINE, LauncherCase, main
from support.wine import relay_calls


# objbase.h's and winbase.h's values, as the relay trace shows them.
COINIT_APARTMENTTHREADED, COINIT_DISABLE_OLE1DDE = 0x2, 0x4
EXTENDED_STARTUPINFO_PRESENT, PROC_THREAD_ATTRIBUTE_HANDLE_LIST = 0x80000, 0x20002
LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800


class LauncherE2E(LauncherCase):
    """A good address: what the launcher starts to open it."""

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

    def test_shell_refusal_is_traced_with_the_call_and_its_result(self):
        self.wine.handle_urls(accept=False)
        outcome = self.launch(self.install(self.case / "app", b"https://Game.example:8443/"))
        self.assertIn("shell open failed: ShellExecuteW: result 31", outcome.debug)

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

    def start_probe(self) -> tuple[Path, str]:
        """start_probe.exe, which runs the launcher's start of a browser
        alone, copied beside the case, and the Windows path of the Edge it
        is to start."""
        x86, _, _ = self.bases()
        program = self.wine.windows(self.browser(x86, EDGE))
        probe = self.case / "probe" / "start_probe.exe"
        probe.parent.mkdir()
        shutil.copy(self.config.folder / "e2e" / "start_probe.exe", probe)
        return probe, program

    def run_start_probe(self, probe: Path, program: str, length: int, **variables):
        """What the probe does when it starts `program` with an argument of
        `length` units, and its other E2E_ `variables`: the outcome, and the
        lines of its report, each split into its first word and the rest."""
        report = self.case / "report.txt"
        outcome = self.launch(probe, variables={"E2E_PROGRAM": program, "E2E_LENGTH": str(length), **variables,
                                                "E2E_REPORT": report})
        return outcome, [line.split(" ", 1) for line in report.read_text().splitlines()]

    def test_command_line_that_windows_would_cut_short_starts_nothing(self):
        # A launch URL is too short for this, and so are the paths Wine takes,
        # so the launcher's start of a browser is run alone (start_probe.exe),
        # on the longest command line Windows takes whole and on one unit more.
        # The probe also reads the start-up structure's size, which Wine does
        # not: with an attribute list Windows asks for a STARTUPINFOEXW's, and
        # does not say what it does with less (the list of handles to inherit
        # ignored, so that the browser holds a script's pipe, or no start).
        probe, program = self.start_probe()
        for units, fits in ((MAX_COMMAND_LINE, True), (MAX_COMMAND_LINE + 1, False)):
            with self.subTest(units=units):
                (self.case / "record.txt").unlink(missing_ok=True)
                length = units - len(f'"{program}" ')
                outcome, lines = self.run_start_probe(probe, program, length)
                _, extended = lines[0][1].split()
                created = [line[1].split() for line in lines if line[0] == "create"]
                ended = next(line for line in lines if line[0] in ("started", "failed"))
                texts = {line[0]: line[1] for line in lines if line[0] in ("left", "too-long")}
                if fits:
                    self.assertEqual([c[:2] for c in created], [[extended, "1"]],
                                     "one start with a STARTUPINFOEXW's size, handles inherited")
                    self.assertEqual(ended, ["started"])
                    self.assertEqual([s["args"][1:] for s in outcome.starts], [["a" * length]])
                else:
                    self.assertEqual(created, [], "CreateProcessW is not called")
                    # The trace names why, not the error the thread had before.
                    self.assertNotEqual(texts["left"], texts["too-long"])
                    self.assertEqual(ended, ["failed", f"CreateProcessW: {texts['too-long']}"])
                    self.assertEqual(outcome.starts, [])

    def test_an_argument_holding_a_nul_never_reaches_windows(self):
        # Windows would end the argument there; nothing of the launcher's own
        # makes one, so the probe does.
        probe, program = self.start_probe()
        outcome, lines = self.run_start_probe(probe, program, 10, E2E_NUL="1")
        texts = {line[0]: line[1] for line in lines if line[0] in ("left", "invalid")}
        self.assertEqual([line for line in lines if line[0] == "create"], [], "CreateProcessW is not called")
        self.assertNotEqual(texts["left"], texts["invalid"])
        self.assertIn(["failed", f"CreateProcessW: {texts['invalid']}"], lines)
        self.assertEqual(outcome.starts, [])

    def test_each_call_before_the_start_that_fails_is_named_with_windows_reason(self):
        # Windows refuses these only when it runs short of what they need:
        # the probe makes each fail in turn.
        probe, program = self.start_probe()
        for failing, call in (("InitializeProcThreadAttributeList", "InitializeProcThreadAttributeList"),
                              ("UpdateProcThreadAttribute", "UpdateProcThreadAttribute"),
                              ("CreateFileW-read", "CreateFileW"), ("CreateFileW-write", "CreateFileW")):
            with self.subTest(failing):
                outcome, lines = self.run_start_probe(probe, program, 10, E2E_FAIL=failing)
                refused = next(line[1] for line in lines if line[0] == "refused")
                self.assertEqual([line for line in lines if line[0] == "create"], [], "CreateProcessW is not called")
                self.assertIn(["failed", f"{call}: {refused}"], lines)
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


if __name__ == "__main__":
    main()
