#!/usr/bin/env python3
"""launcher.exe's notices on a real display: Wine on Xvfb with openbox.

Headless, MessageBoxW returns at once; here the box stays up until a key
closes it. These cases check only what the relay traces of launcher_e2e.py
cannot see: that one box appears with the caption, that the launcher waits
for it, and that Enter ends the run.

Usage: display_e2e.py BUILD_DIR   (the Windows build folder)
"""

import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from launcher_e2e import BUILD, CAPTION, MISSING, QUERY, REFUSED, Wine, parse_trace  # takes BUILD_DIR from argv
from support import Display  # on the path launcher_e2e set

# The launcher is at rest behind its box; this long shows it is waiting.
STILL_UP = 3.0
# A close button only, as on a Windows message box: the room the other two
# would take keeps a narrow box's caption whole.
NOTICE_BUTTONS = "NLC"


class Notice:
    """One launcher run, left running behind its box."""

    def __init__(self, wine: Wine, display: Display, case: Path, address):
        app = case / "app"
        app.mkdir(parents=True)
        shutil.copy(BUILD / "launcher.exe", app / "launcher.exe")
        if address is not None:
            (app / "server_address.txt").write_bytes(address)
        env = dict(wine.env, DISPLAY=display.name, WINEDEBUG="+relay",
                   # Wine's desktop process draws nothing we look at, but a
                   # window needs it on a real display.
                   WINEDLLOVERRIDES=wine.env["WINEDLLOVERRIDES"].replace("explorer.exe=d;", ""))
        self.trace = case / "trace.txt"
        # Started straight from wine, not through runner.exe: the runner would
        # also wait for Wine's desktop process, which outlives the launcher.
        # The fresh prefix has no browsers, so none needs hiding.
        with open(self.trace, "wb") as trace:
            self.process = subprocess.Popen(["wine", wine.windows(app / "launcher.exe")], cwd=app, env=env,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=trace)

    def notices(self):
        return parse_trace(self.trace.read_text(errors="replace"))[0]

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class NoticeOnDisplay(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="launcher-display-"))
        cls.addClassCleanup(shutil.rmtree, cls.tmp, ignore_errors=True)
        (cls.tmp / "home").mkdir()
        cls.display = Display(home=cls.tmp / "home", title_layout=NOTICE_BUTTONS)
        cls.addClassCleanup(cls.display.close)
        # Registered after the display, so it runs first: Wine's processes
        # end before their X server does.
        (cls.tmp / "wine").mkdir()
        cls.wine = Wine(cls.tmp / "wine")
        cls.addClassCleanup(cls.wine.close)
        cls.wine.start()
        cls.count = 0

    def shows_one_box_until_enter(self, address, text: str):
        NoticeOnDisplay.count += 1
        notice = Notice(self.wine, self.display, self.wine.drive / f"case{self.count}", address)
        self.addCleanup(notice.end)
        boxes = self.display.wait_for_window(CAPTION)
        self.assertEqual(len(boxes), 1, "one box")
        time.sleep(STILL_UP)
        self.assertIsNone(notice.process.poll(), "the launcher waits while its box is up")
        self.assertEqual(self.display.windows(CAPTION), boxes)

        self.display.press_enter(boxes[0])
        try:
            code = notice.process.wait(10)
        except subprocess.TimeoutExpired:
            self.fail("Enter did not end the launcher")
        self.assertEqual(code, 0)
        time.sleep(1)
        self.assertEqual(self.display.windows(CAPTION), [], "no second box")
        self.assertEqual(notice.notices(), [(0, text, CAPTION, 0x10)], "the box held this text")

    def test_missing_address_file(self):
        self.shows_one_box_until_enter(None, MISSING)

    def test_shell_refusal_names_the_url(self):
        self.wine.handle_urls(accept=False)
        self.shows_one_box_until_enter(b"https://Game.example:8443/", REFUSED + "https://Game.example:8443" + QUERY)


if __name__ == "__main__":
    try:
        unittest.main(verbosity=2)
    finally:
        # After Ctrl-C or SIGTERM (a CTest time-out) too, which skip them.
        NoticeOnDisplay.doClassCleanups()
