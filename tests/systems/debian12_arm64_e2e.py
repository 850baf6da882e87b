#!/usr/bin/env python3
"""Runs the shipped aarch64 Linux launcher on arm64 Debian 12 with that
release's own arm64 Chromium and zenity on a virtual display, as a player
on a Raspberry Pi or an ARM laptop runs it, every program of the root under
qemu-user. The root is made once per machine from Debian's mirror and kept
in $LAUNCHER_ROOTS beside the build root; without the network to make it,
the class fails. It is entered in a mount namespace of the launcher's own.

Set LAUNCHER_SCREENSHOTS=DIR to keep a picture of each window seen.

Usage: debian12_arm64_e2e.py [RELEASE_DIR] [UNITTEST OPTIONS AND TESTS]
  RELEASE_DIR: the shipped aarch64 Linux launcher's build,
               linux-arm64-release (launcher, identity.env)
"""

import os
import time
from pathlib import Path

import psutil

from aarch64 import arm64_root, require_aarch64_launcher
from in_roots import INSIDE, AsPlayerInRoot, main
from support.display import Display
from support.processes import descendants, wait_for
from support.serving import PAGE_TITLE

SCREENSHOTS = os.environ.get("LAUNCHER_SCREENSHOTS")

# Test-only, and only for qemu-user: it gives Chromium none of the user
# namespaces, seccomp or ptrace that its sandbox needs, nor a GPU process
# that starts, where a player's aarch64 machine has them all. So the
# launcher finds this `chromium` first on PATH, which records what the
# launcher gave it and starts Debian's with those switches added. The
# launcher itself passes one argument alone.
WRAPPER = f"""#!/bin/sh
printf '%s\\n' "$@" > {INSIDE}/out/arguments
exec /usr/bin/chromium --no-sandbox --disable-gpu --no-zygote --in-process-gpu "$@"
"""


def running(pid, program: str) -> list[str] | None:
    """The arguments of a process that runs `program` of the root, by its
    path; under qemu-user the process's own program is qemu. None if it
    runs another one or has ended."""
    try:
        arguments = psutil.Process(pid).cmdline()
    except psutil.Error:
        return None
    return arguments if program in arguments[:3] else None


def keep_screenshot(display: Display, name: str) -> None:
    """The screen, cut to its windows, in LAUNCHER_SCREENSHOTS when set."""
    if not SCREENSHOTS:
        return
    Path(SCREENSHOTS).mkdir(parents=True, exist_ok=True)
    time.sleep(3)  # the page paints a moment after its title is set
    display.x("import", "-window", "root", "-trim", "+repage", str(Path(SCREENSHOTS) / name))


class OnArm64Debian12(AsPlayerInRoot):
    """The aarch64 launcher on arm64 Debian 12, as a player there runs it:
    unprivileged, on a display, with the root's own Chromium and zenity."""
    scratch = "debian12-arm64"
    folders = ("Gra", "home", "bin", "out")
    player_folders = ("home", "out")
    player_path = f"{INSIDE}/bin:/usr/local/bin:/usr/bin:/bin"

    @classmethod
    def check_launcher(cls):
        require_aarch64_launcher(cls.config.folder)

    @classmethod
    def make_root(cls) -> Path:
        return arm64_root()

    def setUp(self):
        super().setUp()
        wrapper = self.case / "bin" / "chromium"
        wrapper.write_text(WRAPPER)
        wrapper.chmod(0o755)

    def test_the_game_opens_in_arm64_chromium(self):
        said = self.config.said
        launcher = self.start(self.server.address + "\n")
        out, err = launcher.communicate(timeout=60)
        self.assertEqual((launcher.returncode, err), (0, ""))

        def app_window():
            """an arm64 Chromium window showing the game's page"""
            return [w for w in self.display.search("--class", "Chromium") if self.display.name_of(w) == PAGE_TITLE]

        wait_for(app_window, 240)
        keep_screenshot(self.display, "linux-arm64-app-window.png")
        self.assertEqual(self.server.pages(), [f"GET {said.query} HTTP/1.1"])
        self.assertEqual((self.case / "out" / "arguments").read_text().splitlines(),
                         [f"--app={self.server.address}{said.query}"], "the launcher passes one argument")
        # It is the root's aarch64 Chromium, run by qemu, as the player.
        browsers = [process.pid for process in descendants() if running(process.pid, "/usr/lib/chromium/chromium")]
        self.assertTrue(browsers)
        self.assertTrue(all(psutil.Process(pid).uids().real == self.user.pw_uid for pid in browsers))
        self.assertTrue(all(os.readlink(f"/proc/{pid}/exe").endswith("qemu-aarch64-static") for pid in browsers))

    def test_a_refused_address_is_arm64_zenitys_dialog_until_closed(self):
        launcher = self.start("ftp://127.0.0.1/\n")
        window = wait_for(self.notice, 180)[0]
        keep_screenshot(self.display, "linux-arm64-notice.png")
        pid = int(self.display.x("xdotool", "getwindowpid", window).stdout)
        self.assertTrue(running(pid, "/usr/bin/zenity"), "the root's zenity shows it")
        self.assert_waits_until_closed(launcher, window, 30)


if __name__ == "__main__":
    main(build="build/linux-arm64-release")
