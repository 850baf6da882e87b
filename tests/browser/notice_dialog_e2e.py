#!/usr/bin/env python3
"""The Linux launcher's notice on a virtual X display: with neither a browser
nor a URL handler, a zenity dialog that the launcher waits on until the
player closes it, its text also on stderr.

Set LAUNCHER_SCREENSHOTS=DIR to keep a picture of each window seen.

Usage: notice_dialog_e2e.py [RELEASE_DIR [DEVELOPERS_DIR]] [UNITTEST OPTIONS AND TESTS]
"""

import re
import shutil

from player import XSessionCase, main, screenshot
from support.processes import wait_for


class NoticeDialogOnX(XSessionCase):
    """Nothing to open the game: the notice as a dialog."""

    def test_without_browser_or_handler_the_notice_is_a_dialog(self):
        said = self.config.release.said
        # A PATH with a dialog program and neither a browser nor xdg-open.
        tools = self.case / "bin"
        tools.mkdir()
        (tools / "zenity").symlink_to(shutil.which("zenity"))
        launcher = self.start(self.install(), str(tools))

        def dialog():
            """the notice's window"""
            return self.display.search("--name", f"^{re.escape(said.caption)}$")

        # zenity's first window on a fresh HOME can take a while on a busy machine.
        window = wait_for(dialog, 90)[0]
        self.assertIsNone(launcher.poll(), "the launcher waits while the notice is open")
        screenshot(self.display, "linux-notice.png")
        # Closed as a player would: Return on the focused dialog. (xdotool
        # key --window would leave the key held down in Xvfb.)
        self.display.x("xdotool", "windowfocus", "--sync", window)
        self.display.x("xdotool", "key", "Return")
        out, err = launcher.communicate(timeout=15)
        self.assertEqual(launcher.returncode, 0)
        self.assertEqual(err, f"{said.caption}: {said.refused}{self.server.address}{said.query}\n")
        self.assertEqual(self.display.search("--name", f"^{re.escape(said.caption)}$"), [])
        self.assertEqual(self.server.pages(), [])


if __name__ == "__main__":
    main()
