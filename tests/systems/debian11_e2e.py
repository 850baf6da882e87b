#!/usr/bin/env python3
"""Runs the shipped Linux launcher on Debian 11 (glibc 2.31) with that
release's own Chromium and zenity on a virtual display, as a player there
runs it. The root is made once per machine from Debian's mirror and kept in
$LAUNCHER_ROOTS beside the build root; without the network to make it, the
class fails. It is entered in a mount namespace of the launcher's own.

Usage: debian11_e2e.py [RELEASE_DIR] [UNITTEST OPTIONS AND TESTS]
  RELEASE_DIR: the shipped Linux launcher's build, linux-release (launcher,
               identity.env)
"""

import os
import subprocess
import sys
from pathlib import Path

import psutil

from in_roots import LIB, AsPlayerInRoot, main
from support.processes import descendants, wait_for
from support.serving import PAGE_TITLE


def program_of(pid) -> tuple[int, int] | None:
    """(device, inode) of the program a process runs, or None once it has ended."""
    try:
        found = os.stat(f"/proc/{pid}/exe")
    except OSError:
        return None
    return found.st_dev, found.st_ino


def command_line(pid) -> tuple[list[str], int] | None:
    """A process's arguments and owner, or None once it has ended, as a
    browser's short-lived helpers may."""
    try:
        process = psutil.Process(pid)
        return process.cmdline(), process.uids().real
    except psutil.Error:
        return None


def file_id(path) -> tuple[int, int]:
    found = os.stat(path)
    return found.st_dev, found.st_ino


# What Debian 11 gives a player who installs Chromium and zenity, and no more.
BULLSEYE_PACKAGES = ["chromium", "zenity"]


def bullseye_root() -> Path:
    """The Debian 11 root, made on first use; fails when it cannot be made."""
    made = subprocess.run([sys.executable, "-m", "buildroot", "suite-root", "bullseye", *BULLSEYE_PACKAGES],
                          env=dict(os.environ, PYTHONPATH=LIB),
                          stdout=subprocess.PIPE, text=True)
    if made.returncode != 0:
        raise AssertionError("could not make the Debian 11 root from Debian's mirror (see above)")
    return Path(made.stdout.strip())


class OnDebian11(AsPlayerInRoot):
    """The launcher on Debian 11 (glibc 2.31), as a player there runs it:
    unprivileged, on a display, with Debian 11's own Chromium and zenity."""
    scratch = "debian11"

    @classmethod
    def make_root(cls) -> Path:
        return bullseye_root()

    def test_the_game_opens_in_debian_11s_chromium(self):
        said = self.config.said
        launcher = self.start(self.server.address + "\n")
        out, err = launcher.communicate(timeout=30)
        self.assertEqual((launcher.returncode, err), (0, ""))

        def app_window():
            """a Chromium window showing the game's page"""
            return [w for w in self.display.search("--class", "Chromium") if self.display.name_of(w) == PAGE_TITLE]

        wait_for(app_window, 90)
        self.assertEqual(self.server.pages(), [f"GET {said.query} HTTP/1.1"])
        # It is Debian 11's Chromium, as the player, with its sandbox: the
        # renderers in user namespaces of their own.
        chromium = file_id(self.root / "usr" / "lib" / "chromium" / "chromium")
        browsers = {process.pid: command_line(process.pid) for process in descendants()
                    if program_of(process.pid) == chromium}
        browsers = {pid: found for pid, found in browsers.items() if found}
        self.assertTrue(all(owner == self.user.pw_uid for _, owner in browsers.values()), browsers)
        main = [pid for pid, (args, _) in browsers.items() if not any(a.startswith("--type=") for a in args)]
        renderers = [pid for pid, (args, _) in browsers.items() if "--type=renderer" in args]
        self.assertEqual(len(main), 1, browsers)
        self.assertIn(f"--app={self.server.address}{said.query}", browsers[main[0]][0])
        self.assertTrue(renderers, browsers)
        namespace = os.readlink(f"/proc/{main[0]}/ns/user")
        self.assertTrue(all(os.readlink(f"/proc/{pid}/ns/user") != namespace for pid in renderers))

    def test_a_refused_address_is_debian_11s_zenity_dialog_until_closed(self):
        launcher = self.start("ftp://127.0.0.1/\n")
        window = wait_for(self.notice, 90)[0]
        pid = int(self.display.x("xdotool", "getwindowpid", window).stdout)
        self.assertEqual(program_of(pid), file_id(self.root / "usr" / "bin" / "zenity"))
        self.assert_waits_until_closed(launcher, window, 15)


if __name__ == "__main__":
    main()
