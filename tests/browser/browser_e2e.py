#!/usr/bin/env python3
"""The Linux launcher with a real Chromium on a virtual X display: the game in
an app window, requested exactly once, the browser left running in a session
of its own; and without an app browser, the URL handed to xdg-open.

Set LAUNCHER_SCREENSHOTS=DIR to keep a picture of each window seen.

Usage: browser_e2e.py [RELEASE_DIR [DEVELOPERS_DIR]] [UNITTEST OPTIONS AND TESTS]
"""

import os
import time

from player import XSessionCase, app_browsers, command_name, main, screenshot, session_and_owner
from support.processes import descendants, wait_for
from support.serving import PAGE_TITLE


class LinuxLauncherInBrowser(XSessionCase):
    """A browser, or the desktop's handler, opens the game."""

    def test_opens_an_app_window_and_leaves_the_browser_running(self):
        said = self.config.release.said
        launcher = self.start(self.install(), "/usr/local/bin:/usr/bin:/bin")
        out, err = launcher.communicate(timeout=30)
        self.assertEqual(launcher.returncode, 0, err)
        self.assertEqual(err, "", "nothing to say when all goes well")

        def app_window():
            """a Chromium window showing the game's page"""
            return [w for w in self.display.search("--class", "Chromium") if self.display.name_of(w) == PAGE_TITLE]

        window = wait_for(app_window, 60)[0]
        # An app window is named after its page alone (a tabbed one adds
        # " - Chromium") and its WM_CLASS instance after the app's address.
        self.assertEqual(self.display.wm_class(window), ["127.0.0.1", "Chromium"])
        screenshot(self.display, "linux-app-window.png")
        self.assertEqual(self.server.pages(), [f"GET {said.query} HTTP/1.1"])

        # The browser outlives the launcher, in a session of its own.
        browsers = [session_and_owner(process.pid) for process in descendants()
                    if command_name(process.pid) == "chromium"]
        browsers = [found for found in browsers if found]
        self.assertTrue(browsers, "the browser is still running")
        self.assertTrue(all(session != os.getsid(0) for session, _ in browsers))
        self.assertTrue(all(owner == self.user.pw_uid for _, owner in browsers))

    def test_without_an_app_browser_the_url_goes_to_xdg_open(self):
        said = self.config.release.said
        # Every program of the usual PATH but the browsers the launcher looks
        # for: xdg-open then hands the URL to the desktop's default browser.
        tools = self.case / "bin"
        tools.mkdir()
        for folder in ("/usr/local/bin", "/usr/bin", "/bin"):
            for program in (os.listdir(folder) if os.path.isdir(folder) else []):
                if program not in self.browser_names and not (tools / program).exists():
                    (tools / program).symlink_to(os.path.join(folder, program))
        started = time.monotonic()
        launcher = self.start(self.install(), str(tools))
        out, err = launcher.communicate(timeout=30)
        self.assertEqual(launcher.returncode, 0, err)
        self.assertEqual(err, "", "no notice: the shell took the URL")

        def page_requested():
            """the page, requested by the default browser"""
            return self.server.pages()

        wait_for(page_requested, 60)
        self.assertEqual(self.server.pages(), [f"GET {said.query} HTTP/1.1"])
        self.assertEqual(app_browsers(), [], "the page came through xdg-open, not an app window")
        # Debian's xdg-open waits for the browser it started; the launcher
        # gave it a moment, not the browser's lifetime.
        self.assertLess(time.monotonic() - started, 30)


if __name__ == "__main__":
    main()
