"""What the browser suites share: the Linux launcher run as a player runs
it, as an unprivileged user (nobody, when the suite runs as root; the caller
otherwise) with a throwaway HOME, beside an address file that points at an
HTTP server of the suite's own, in a desktop session each case class starts;
what it did seen from outside (the server's request log, the windows, the
processes left running)."""

import os
import pwd
import shutil
import subprocess
import time
import unittest
from dataclasses import dataclass
from pathlib import Path

import psutil

from support.build import Build, browser_places
from support.display import Display
from support.processes import become_subreaper, descendants, end_processes
from support.scratch import class_folder, test_folder
from support.serving import GameServer
from support.suite import run_suite

SCREENSHOTS = os.environ.get("LAUNCHER_SCREENSHOTS")


# Processes ---------------------------------------------------------------

def command_name(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return ""


def app_browsers():
    """The processes below this one started with an app window's --app=."""
    found = []
    for process in descendants():
        try:
            if any(arg.startswith("--app=") for arg in process.cmdline()):
                found.append(process.pid)
        except psutil.Error:
            pass  # ended meanwhile
    return found


def session_and_owner(pid):
    """(session id, owner's uid) of a process, or None if it has just ended,
    as a browser's short-lived helpers may."""
    try:
        return os.getsid(pid), os.stat(f"/proc/{pid}").st_uid
    except OSError:
        return None


# The display -------------------------------------------------------------

def screenshot(display, name):
    """The screen, cut to its windows (the one under test, alone on it)."""
    if not SCREENSHOTS:
        return
    Path(SCREENSHOTS).mkdir(parents=True, exist_ok=True)
    time.sleep(3)  # the page paints a moment after its title is set
    display.x("import", "-window", "root", "-trim", "+repage", str(Path(SCREENSHOTS) / name))


@dataclass(frozen=True)
class Builds:
    """The release build under test, with what its launcher says, and the
    developers' build beside it. The release check_address links the build
    root's ICU, which the host may lack; its verdict is the same on any ICU,
    so the developers' build stands in."""
    release: Build
    developers: Path

    @classmethod
    def read(cls, release: Path, developers: Path) -> "Builds":
        return cls(Build.read(release), developers)


class PlayerCase(unittest.TestCase):
    """The launcher as a player runs it, in a desktop session that a
    subclass starts (start_session), beside an address file that points at
    the suite's game server."""
    config: Builds  # the command line's, set by run_suite

    @classmethod
    def setUpClass(cls):
        become_subreaper()
        places = browser_places(cls.config.developers, "linux")
        # The names the launcher looks for on PATH.
        cls.browser_names = {place[1] for place in places if place[0] == "on_path"}
        # Places the launcher would try before or instead of what the suite
        # offers; on a machine that has one, the runs below would prove
        # something else.
        present = [place[1] for place in places if place[0] == "fixed" and os.path.exists(place[1])]
        if present:
            raise unittest.SkipTest(f"other browsers would be tried first: {present}")
        if os.geteuid() == 0:
            # Chromium refuses to run as root without giving up its sandbox.
            cls.user = pwd.getpwnam("nobody")
            cls.as_user = [shutil.which("setpriv"), f"--reuid={cls.user.pw_uid}", f"--regid={cls.user.pw_gid}",
                           "--clear-groups"]
        else:
            cls.user = pwd.getpwuid(os.getuid())
            cls.as_user = []
        cls.tmp = class_folder(cls, "browser")
        cls.tmp.chmod(0o755)  # the unprivileged user must reach its folders
        cls.resources = []
        try:
            cls.server = GameServer()
            cls.resources.append(cls.server.close)
            cls.start_session()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def start_session(cls):
        """Starts the desktop session, adding what ends it to cls.resources."""
        raise NotImplementedError

    @classmethod
    def tearDownClass(cls):
        end_processes(descendants())
        for close in reversed(cls.resources):
            close()

    def setUp(self):
        self.case = test_folder(self, "case", within=self.tmp)
        self.case.chmod(0o755)
        self.addCleanup(self.end_everything_but_the_session)
        del self.server.requests[:]

    def session_pids(self) -> set[int]:
        """The session's own processes, which outlive each test."""
        raise NotImplementedError

    def session_variables(self) -> dict[str, str]:
        """What the session adds to every program's environment."""
        raise NotImplementedError

    def end_everything_but_the_session(self):
        keep = self.session_pids()
        end_processes([process for process in descendants() if process.pid not in keep])

    # Helpers -------------------------------------------------------------

    @classmethod
    def owned(cls, folder: Path, mode=0o755) -> Path:
        """A new folder that belongs to the player."""
        folder.mkdir()
        folder.chmod(mode)
        os.chown(folder, cls.user.pw_uid, cls.user.pw_gid)
        return folder

    def owned_folder(self, name) -> Path:
        return self.owned(self.case / name)

    def install(self, address=None) -> Path:
        """The unpacked archive: the launcher beside an address file that
        names the game server, or holds `address`."""
        app = self.case / "Gra"
        app.mkdir()
        shutil.copy(self.config.release.folder / "launcher", app / "launcher")
        (app / "server_address.txt").write_text((address or self.server.address) + "\n")
        return app / "launcher"

    def environment(self, path):
        """What a desktop session gives a program, and nothing of this run."""
        return {"PATH": path, "HOME": str(self.owned_folder("home")), "TMPDIR": str(self.owned_folder("tmp")),
                "LANG": "C.UTF-8", **self.session_variables()}

    def start(self, launcher, path):
        return subprocess.Popen([*self.as_user, str(launcher)], env=self.environment(path), cwd=self.case,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


class XSessionCase(PlayerCase):
    """The launcher in an X session: Xvfb, with openbox when pictures are kept."""

    @classmethod
    def start_session(cls):
        # Pictures show what a player sees, title bars included; the
        # checks themselves need no window manager.
        home = cls.tmp / "display" if SCREENSHOTS and shutil.which("openbox") else None
        cls.display = Display("1280x800", home=home)
        cls.resources.append(cls.display.close)

    def session_pids(self):
        return self.display.pids()

    def session_variables(self):
        return {"DISPLAY": self.display.name}


# The folders every browser suite takes, for its --help.
USAGE = """\
  RELEASE_DIR:    the shipped Linux launcher's build, linux-release (launcher,
                  identity.env)
  DEVELOPERS_DIR: the developers' build, linux, whose check_address runs on
                  this machine's ICU, and the list of places the launcher
                  looks for browsers (browser_places.txt)
"""


def main() -> None:
    # What this run writes, the unprivileged player must read and search,
    # whatever umask the caller has.
    os.umask(0o022)
    run_suite(Builds.read, usage=USAGE, release="build/linux-release", developers="build/linux")
