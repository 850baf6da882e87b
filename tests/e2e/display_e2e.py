#!/usr/bin/env python3
"""launcher.exe's notices on a real display: Wine on Xvfb with openbox.

Headless, MessageBoxW returns at once; here the box stays up until a key
closes it. These cases check only what the relay traces of launcher_e2e.py
cannot see: that one box appears with the caption, that the launcher waits
for it, and that Enter ends the run.

Usage: display_e2e.py BUILD_DIR   (the Windows build folder)
"""

import subprocess
import sys
import time
import unittest
from pathlib import Path

from support.build import said
from support.display import Display
from support.processes import run_suite
from support.scratch import class_folder
from support.wine import NOTICE_BUTTONS, NoticeRun, Wine

BUILD = Path("build/windows-release").resolve()  # the command line's, set in main
CAPTION = QUERY = MISSING = REFUSED = ""

# The launcher is at rest behind its box; this long shows it is waiting.
STILL_UP = 3.0
class NoticeOnDisplay(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = class_folder(cls, "display")
        (cls.tmp / "home").mkdir()
        cls.display = Display(home=cls.tmp / "home", title_layout=NOTICE_BUTTONS)
        cls.addClassCleanup(cls.display.close)
        # Registered after the display, so it runs first: Wine's processes
        # end before their X server does.
        (cls.tmp / "wine").mkdir()
        cls.wine = Wine.for_class(cls, cls.tmp / "wine")
        cls.wine.install_helpers(BUILD)
        cls.count = 0

    def shows_one_box_until_enter(self, address, text: str):
        NoticeOnDisplay.count += 1
        notice = NoticeRun(self.wine, self.display, BUILD / "launcher.exe", self.wine.drive / f"case{self.count}", address)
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
    BUILD = Path(sys.argv[1] if len(sys.argv) > 1 else BUILD).resolve()
    CAPTION, QUERY, MISSING, _, _, REFUSED = said(BUILD)
    run_suite(sys.argv[:1] + sys.argv[2:], NoticeOnDisplay)
