#!/usr/bin/env python3
"""launcher.exe's notices on a real display: Wine on Xvfb with openbox.

Headless, MessageBoxW returns at once; here the box stays up until a key
closes it. These cases check only what the relay traces of launcher_e2e.py
cannot see: that one box appears with the caption, that the launcher waits
for it, and that Enter ends the run.

Usage: display_e2e.py [BUILD_DIR] [UNITTEST OPTIONS AND TESTS]   (the Windows build folder)
"""

import subprocess
import time
import unittest

from support.build import Build
from support.display import Display
from support.scratch import class_folder
from support.suite import run_suite
from support.wine import NOTICE_BUTTONS, NoticeRun, Wine

# The launcher is at rest behind its box; this long shows it is waiting.
STILL_UP = 3.0


class NoticeOnDisplay(unittest.TestCase):
    config: Build  # the command line's, set by run_suite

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
        cls.wine.install_helpers(cls.config.folder)
        cls.count = 0

    def shows_one_box_until_enter(self, address, text: str):
        caption = self.config.said.caption
        NoticeOnDisplay.count += 1
        notice = NoticeRun(self.wine, self.display, self.config.folder / "launcher.exe",
                           self.wine.drive / f"case{self.count}", address)
        self.addCleanup(notice.end)
        boxes = self.display.wait_for_window(caption)
        self.assertEqual(len(boxes), 1, "one box")
        time.sleep(STILL_UP)
        self.assertIsNone(notice.process.poll(), "the launcher waits while its box is up")
        self.assertEqual(self.display.windows(caption), boxes)

        self.display.press_enter(boxes[0])
        try:
            code = notice.process.wait(10)
        except subprocess.TimeoutExpired:
            self.fail("Enter did not end the launcher")
        self.assertEqual(code, 0)
        time.sleep(1)
        self.assertEqual(self.display.windows(caption), [], "no second box")
        self.assertEqual(notice.notices(), [(0, text, caption, 0x10)], "the box held this text")

    def test_missing_address_file(self):
        self.shows_one_box_until_enter(None, self.config.said.missing)

    def test_shell_refusal_names_the_url(self):
        self.wine.handle_urls(accept=False)
        said = self.config.said
        self.shows_one_box_until_enter(b"https://Game.example:8443/",
                                       said.refused + "https://Game.example:8443" + said.query)


if __name__ == "__main__":
    run_suite(Build.read, build="build/windows-release")
