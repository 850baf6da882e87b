#!/usr/bin/env python3
"""The Linux launcher in a Wayland-only session: weston on its headless
backend, run as the player, with no X server at all (weston starts Xwayland
only when asked). Its protocol log names the windows that programs open:
the game in Chromium's app window, the notice a zenity window the launcher
waits for.

Usage: wayland_e2e.py [RELEASE_DIR [DEVELOPERS_DIR]] [UNITTEST OPTIONS AND TESTS]
"""

import re
import socket
import subprocess
from pathlib import Path

import psutil

from player import PlayerCase, app_browsers, main
from support.processes import QUIET, wait_for
from support.serving import PAGE_TITLE


class WestonSession:
    """A Wayland-only desktop: weston on its headless backend, run as the
    player, and no X server beside it (weston starts Xwayland only when
    asked). Its protocol log shows the windows that programs open on it."""

    SOCKET = "wayland-launcher"
    # A window's requests as weston 10 and 14 log them (14 adds the PID).
    TOPLEVEL = re.compile(r'client (0x[0-9a-f]+)(?: \(PID \d+\))? rq xdg_toplevel[@#](\d+)\.'
                          r'(set_title|set_app_id|destroy)\((?:"(.*)")?\)$', re.M)

    def __init__(self, as_user, runtime: Path, home: Path):
        """runtime: the session's XDG_RUNTIME_DIR, the player's own, where
        the socket is made; home: a folder of the player's for the log."""
        self.runtime = runtime
        self.log = home / "weston.log"
        self.process = subprocess.Popen(
            [*as_user, "weston", "--backend=headless-backend.so", f"--socket={self.SOCKET}", "--no-config",
             f"--log={self.log}", "--logger-scopes=log,proto"],
            env={"PATH": "/usr/bin:/bin", "HOME": str(home), "XDG_RUNTIME_DIR": str(runtime), "LANG": "C.UTF-8"},
            **QUIET)
        try:
            wait_for(self.listening, 30)
        except BaseException:
            self.close()
            raise

    def listening(self):
        """weston taking clients on its socket"""
        if self.process.poll() is not None:
            raise AssertionError(f"weston ended:\n{self.log.read_text(errors='replace')[-3000:]}")
        with socket.socket(socket.AF_UNIX) as probe:
            try:
                probe.connect(str(self.runtime / self.SOCKET))
            except OSError:
                return False
        return True

    def windows(self) -> list[tuple[str | None, str | None]]:
        """(app id, title) of each window a program has opened and not
        closed, as the last requests for it set them."""
        found = {}
        for client, toplevel, request, value in self.TOPLEVEL.findall(self.log.read_text(errors="replace")):
            if request == "destroy":
                found.pop((client, toplevel), None)
            else:
                found.setdefault((client, toplevel), {})[request] = value
        return [(window.get("set_app_id"), window.get("set_title")) for window in found.values()]

    def pids(self) -> set[int]:
        """weston and the clients it started (its shell's panel, its keyboard)."""
        try:
            return {self.process.pid} | {child.pid for child in psutil.Process(self.process.pid).children(True)}
        except psutil.NoSuchProcess:
            return set()

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class LinuxLauncherOnWayland(PlayerCase):
    """The launcher in a Wayland-only session (WestonSession): no DISPLAY,
    so Chromium and the dialog must each find Wayland by themselves."""

    @classmethod
    def start_session(cls):
        cls.runtime = cls.owned(cls.tmp / "runtime", 0o700)
        cls.weston = WestonSession(cls.as_user, cls.runtime, cls.owned(cls.tmp / "weston"))
        cls.resources.append(cls.weston.close)

    def session_pids(self):
        return self.weston.pids()

    def session_variables(self):
        # XDG_SESSION_TYPE as logind sets it for a Wayland login: Chromium
        # picks its Wayland backend by it, and without it tries X alone.
        return {"WAYLAND_DISPLAY": WestonSession.SOCKET, "XDG_RUNTIME_DIR": str(self.runtime),
                "XDG_SESSION_TYPE": "wayland"}

    def test_the_game_opens_in_a_wayland_app_window(self):
        said = self.config.release.said
        launcher = self.start(self.install(), "/usr/local/bin:/usr/bin:/bin")
        out, err = launcher.communicate(timeout=30)
        self.assertEqual(launcher.returncode, 0, err)
        self.assertEqual(err, "", "nothing to say when all goes well")

        def game_window():
            """a window on weston showing the game's page"""
            return [app for app, title in self.weston.windows() if title == PAGE_TITLE]

        # An app window's id names the app's address; a tabbed one's is "chromium".
        self.assertTrue(wait_for(game_window, 60)[0].startswith("chrome-127.0.0.1_"), self.weston.windows())
        self.assertEqual(self.server.pages(), [f"GET {said.query} HTTP/1.1"])

    def test_a_notice_is_a_wayland_dialog_that_the_launcher_waits_for(self):
        said = self.config.release.said
        # A browser on PATH, and an address that is more than a server root.
        launcher = self.start(self.install(f"{self.server.address}/gra"), "/usr/local/bin:/usr/bin:/bin")

        def dialog():
            """the notice's window on weston"""
            return ("zenity", said.caption) in self.weston.windows()

        # zenity's first window on a fresh HOME can take a while on a busy machine.
        wait_for(dialog, 90)
        self.assertIsNone(launcher.poll(), "the launcher waits while the notice is open")
        zenity = [process for process in psutil.Process(launcher.pid).children() if process.name() == "zenity"]
        self.assertTrue(zenity, "the dialog is the launcher's own child")
        self.assertIn(f"--text={said.invalid}", zenity[0].cmdline())
        # A headless weston has no keyboard to press Return on: the dialog
        # ends as the session's end would end it.
        zenity[0].terminate()
        out, err = launcher.communicate(timeout=15)
        self.assertEqual(launcher.returncode, 0)
        self.assertEqual(err, f"{said.caption}: {said.invalid}\n")
        self.assertEqual(self.server.pages(), [])
        self.assertEqual(app_browsers(), [])


if __name__ == "__main__":
    main()
