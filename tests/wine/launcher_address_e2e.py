#!/usr/bin/env python3
"""launcher.exe's address file under Wine: each way it can be missing, too
large or refused ends in its one notice and opens nothing, and what an
editor or padding leaves around a good address still opens the game.

Usage: launcher_address_e2e.py [BUILD_DIR] [UNITTEST OPTIONS AND TESTS]   (the Windows build folder)
"""

import contextlib
import os
import threading
from pathlib import Path

from launcher_case import EDGE, LauncherCase, main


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

class AddressFileE2E(LauncherCase):
    """server_address.txt beside the launcher, and what it holds."""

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


if __name__ == "__main__":
    main()
