"""What the systems suites share: the host's tools, found on the system's
own PATH, processes started in a root that are ended, and their pipes read,
once the test is done, and the launcher run as a player in a Debian root."""

import os
import pwd
import re
import shutil
import subprocess
import time
import unittest
from pathlib import Path

from buildroot import inside
from support.build import Build
from support.display import Display
from support.processes import become_subreaper, descendants, end_processes
from support.scratch import class_folder
from support.serving import GameServer
from support.suite import run_suite

CHECKOUT = Path(__file__).resolve().parents[2]
LIB = str(CHECKOUT / "scripts" / "lib")  # for python -m buildroot
HOST_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
INSIDE = "/tmp/game"  # where the case's folder appears in the root
TOOLS = {name: shutil.which(name, path=HOST_PATH) for name in ("unshare", "chroot", "strace", "sh")}


def end_all_but(keep=()):
    end_processes([process for process in descendants() if process.pid not in keep])


def started_process(case: unittest.TestCase, command, keep=(), **options) -> subprocess.Popen:
    """A process whose pipes are read to their end once the test is done,
    after everything it started has been ended."""
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, **options)

    def finish():
        end_all_but(keep)
        process.communicate()

    case.addCleanup(finish)
    return process


class AsPlayerInRoot(unittest.TestCase):
    """The launcher in a Debian root, as a player there runs it:
    unprivileged, on a display, with the root's own programs. A suite's
    class makes its root (make_root), may check its launcher first
    (check_launcher), and names the folders of each case and those the
    player writes."""
    config: Build  # the command line's, set by run_suite
    scratch = ""  # the name of the class's folder
    folders = ("Gra", "home")  # each case's, below its folder
    player_folders = ("home",)  # of those, the ones the player owns
    player_path = "/usr/local/bin:/usr/bin:/bin"

    @classmethod
    def check_launcher(cls) -> None:
        pass

    @classmethod
    def make_root(cls) -> Path:
        raise NotImplementedError

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("entering a Debian root and running as another user there needs root")
        cls.check_launcher()
        become_subreaper()
        cls.root = cls.make_root()
        cls.tmp = class_folder(cls, cls.scratch)
        cls.display = Display("1280x800")
        cls.addClassCleanup(cls.display.close)
        cls.server = GameServer()
        cls.addClassCleanup(cls.server.close)
        cls.user = pwd.getpwnam("nobody")

    def setUp(self):
        self.addCleanup(end_all_but, self.display.pids())
        del self.server.requests[:]
        self.case = self.tmp / self.id().rsplit(".", 1)[-1]
        for folder in self.folders:
            (self.case / folder).mkdir(parents=True)
        for folder in self.player_folders:
            os.chown(self.case / folder, self.user.pw_uid, self.user.pw_gid)
        self.case.chmod(0o755)
        shutil.copy(self.config.folder / "launcher", self.case / "Gra" / "launcher")

    def start(self, address: str):
        """The launcher beside `address`, run in the root as the player.
        The root is entered as a whole system, as scripts/in-debian enters
        one, but read-only, so that no run changes what the next one finds.
        No X socket file is there: the display is reached through its
        abstract socket, which this network namespace shares."""
        (self.case / "Gra" / "server_address.txt").write_text(address)
        player = {"PATH": self.player_path, "HOME": f"{INSIDE}/home", "DISPLAY": self.display.name,
                  "LANG": "C.UTF-8"}
        command = inside.command(self.root, self.case, ["setpriv", f"--reuid={self.user.pw_uid}",
                                                        f"--regid={self.user.pw_gid}", "--clear-groups",
                                                        f"{INSIDE}/Gra/launcher"],
                                 environment=player, system=True, at=INSIDE, read_only=True)
        return started_process(self, command, self.display.pids(), env={"PATH": HOST_PATH, "PYTHONPATH": LIB})

    def notice(self) -> list[str]:
        """the notice's window"""
        return self.display.search("--name", f"^{re.escape(self.config.said.caption)}$")

    def assert_waits_until_closed(self, launcher: subprocess.Popen, window: str, timeout: float) -> None:
        """The launcher waits while its notice `window` is open; Return
        closes it, and the launcher ends having said why, with no page
        asked for."""
        said = self.config.said
        time.sleep(1)
        self.assertIsNone(launcher.poll(), "the launcher waits while the notice is open")
        self.display.x("xdotool", "windowfocus", "--sync", window)
        self.display.x("xdotool", "key", "Return")
        out, err = launcher.communicate(timeout=timeout)
        self.assertEqual((launcher.returncode, err), (0, f"{said.caption}: {said.invalid}\n"))
        self.assertEqual(self.notice(), [])
        self.assertEqual(self.server.pages(), [])


def main(build: str = "build/linux-release") -> None:
    # The unprivileged player must read and search what this run writes.
    os.umask(0o022)
    run_suite(Build.read, build=build)
