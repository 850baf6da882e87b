"""What the test suites and the benchmarks share: the build's identity, an X
display of their own, a throwaway Wine prefix, the processes they started,
and the icons inside an exe.

It lives in scripts/lib, beside the other helpers, so that tests/ and bench/
import it the same way: by putting this folder on sys.path.
"""

import atexit
import ctypes
import os
import re
import select
import shlex
import signal
import struct
import subprocess
import time
from pathlib import Path

import psutil

QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# The build's identity ----------------------------------------------------

def identity(build: Path) -> dict:
    """The product's identity as CMake wrote it for this build (identity.env)."""
    text = (Path(build) / "identity.env").read_text()
    return {key: "".join(shlex.split(value)) for key, value in re.findall(r"^(\w+)=(.*)$", text, re.M)}


# An X display --------------------------------------------------------------

class Display:
    """Xvfb on a free display number and, when given a home folder for its
    settings, openbox to draw the caption bars a player sees."""

    def __init__(self, size="1024x768", home: Path | None = None, title_layout: str | None = None):
        """title_layout: openbox's caption buttons, e.g. "NLC"; its own by default."""
        self.processes = []
        self.window_manager = None
        try:
            read, write = os.pipe()
            try:
                self.processes.append(subprocess.Popen(
                    ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{size}x24", "-nolisten", "tcp"],
                    pass_fds=(write,), **QUIET))
            finally:
                os.close(write)
            with os.fdopen(read, "rb") as pipe:
                # Xvfb writes the number it took once it accepts clients.
                if not select.select([pipe], [], [], 30)[0]:
                    raise RuntimeError("Xvfb did not start")
                number = pipe.readline().strip().decode()
            if not number.isdigit():
                raise RuntimeError("Xvfb did not start")
            self.name = f":{number}"
            self.env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "WAYLAND"))}
            self.env["DISPLAY"] = self.name
            if home is not None:
                self._start_window_manager(Path(home), title_layout)
        except BaseException:
            self.close()
            raise

    def _start_window_manager(self, home: Path, title_layout: str | None):
        self.env.update(HOME=str(home), XDG_CONFIG_HOME=str(home / "config"), XDG_CACHE_HOME=str(home / "cache"))
        if title_layout:  # else openbox reads the system's settings
            config = home / "config" / "openbox"
            config.mkdir(parents=True, exist_ok=True)
            (config / "rc.xml").write_text('<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc">'
                                           f"<theme><titleLayout>{title_layout}</titleLayout></theme>"
                                           "</openbox_config>\n")
        self.window_manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, **QUIET)
        self.processes.append(self.window_manager)
        self.wait_for(lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout,
                      "openbox did not take the display")

    def pids(self) -> set[int]:
        """The display's own processes: those a test's clean-up leaves running."""
        return {process.pid for process in self.processes}

    def close(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.processes = []
        self.window_manager = None

    def x(self, *command, check=False):
        """Runs an X client on this display."""
        return subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=30, check=check)

    @staticmethod
    def wait_for(ready, failure, seconds=30):
        deadline = time.monotonic() + seconds
        while not ready():
            if time.monotonic() > deadline:
                raise RuntimeError(failure)
            time.sleep(0.05)

    # Probes --------------------------------------------------------------

    def search(self, *search) -> list[str]:
        """Ids of the visible windows that `xdotool search` finds."""
        return self.x("xdotool", "search", "--onlyvisible", *search).stdout.split()

    def windows(self, title: str) -> list[int]:
        """Visible windows with exactly this title."""
        return [int(window) for window in self.search("--name", f"^{re.escape(title)}$")]

    def wait_for_window(self, title: str, seconds=30):
        found = []
        self.wait_for(lambda: found.extend(self.windows(title)) or found, f"no window titled {title!r}", seconds)
        return found

    def name_of(self, window):
        return self.x("xdotool", "getwindowname", str(window)).stdout.rstrip("\n")

    def wm_class(self, window):
        return re.findall(r'"([^"]*)"', self.x("xprop", "-id", str(window), "WM_CLASS").stdout)

    def activate(self, window):
        self.x("xdotool", "windowactivate", "--sync", str(window), check=True)

    def press_enter(self, window):
        # Focus first and type into the focused window: a key sent straight to
        # a window stays held down in Xvfb, and closes later boxes on its own.
        self.activate(window)
        self.x("xdotool", "key", "Return", check=True)

    def screenshot(self, window: int, path: Path):
        """The window with the frame openbox drew round it, as a small PNG."""
        frame = window
        while True:
            tree = self.x("xwininfo", "-children", "-id", str(frame)).stdout
            parent = re.search(r"Parent window id: (0x[0-9a-f]+)(.*)", tree)
            if parent is None or "the root window" in parent.group(2):
                break
            frame = int(parent.group(1), 16)
        # A dialog needs no more than a palette's colours to look the same.
        subprocess.run(["import", "-window", str(frame), "-strip", "-define", "png:exclude-chunks=date,time",
                        "-define", "png:compression-level=9", f"PNG8:{path}"],
                       env=self.env, check=True, capture_output=True, timeout=30)


# A throwaway Wine prefix ---------------------------------------------------

_running: dict[str, dict] = {}  # prefix -> environment, for the servers still up


def wine_environment(prefix: Path) -> dict:
    """This process's environment for a 64-bit prefix at `prefix` (created
    empty here), without the caller's Wine settings or display."""
    prefix = Path(prefix)
    prefix.mkdir()
    # Wine keeps its server's socket folder under TMPDIR; beside the prefix,
    # it goes when the caller's folder goes instead of piling up in /tmp.
    scratch = prefix.with_name(prefix.name + "-tmp")
    scratch.mkdir()
    env = {k: v for k, v in os.environ.items() if not k.startswith("WINE") and k != "DISPLAY"}
    env.update(
        WINEPREFIX=str(prefix),
        WINEARCH="win64",
        WINEDEBUG="-all",
        # No menu entries, no desktop process behind headless message
        # boxes, no prompts to install Mono or Gecko.
        WINEDLLOVERRIDES="winemenubuilder.exe=d;explorer.exe=d;mscoree=d;mshtml=d",
        LC_ALL="C.UTF-8",
        TMPDIR=str(scratch),
    )
    return env


def start_server(env: dict) -> None:
    """Starts a persistent wineserver for env's WINEPREFIX. Its output goes
    nowhere: a server that inherited the caller's stdout would hold a pipe
    such as `| tail` open for as long as it lives. Until end_prefix() the
    prefix is also ended when this process exits, or is terminated."""
    _running[env["WINEPREFIX"]] = env
    if signal.getsignal(signal.SIGTERM) is signal.SIG_DFL:
        signal.signal(signal.SIGTERM, _interrupt)
    subprocess.run(["wineserver", "-p"], env=env, check=True, **QUIET)


def end_prefix(env: dict) -> None:
    """Ends the prefix's server and every process still running in it."""
    prefix = env["WINEPREFIX"]
    _running.pop(prefix, None)
    try:
        subprocess.run(["wineserver", "-k"], env=env, timeout=30, **QUIET)
    except subprocess.TimeoutExpired:
        pass
    # Up to ten seconds for the server to take them down, then a last resort.
    end_processes(processes_in(prefix), grace=10, signals=(None, signal.SIGKILL))


def processes_in(prefix: str) -> list[psutil.Process]:
    """The processes started for the prefix: those with it in their environment."""
    found = []
    for process in psutil.process_iter():
        if process.pid == os.getpid():
            continue
        try:
            if process.environ().get("WINEPREFIX") == prefix:
                found.append(process)
        except (psutil.NoSuchProcess, psutil.AccessDenied, psutil.ZombieProcess):
            pass
    return found


def _interrupt(signum, frame):
    # Unwinds through the callers' finally blocks and then the exit handler.
    raise KeyboardInterrupt(f"signal {signum}")


@atexit.register
def _end_all() -> None:
    for env in list(_running.values()):
        end_prefix(env)


# The processes a test started ---------------------------------------------
# Found and ended even when they leave their parent: Chromium starts its
# helpers in sessions of their own, and the launcher ends before the browser
# it started.

PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    """Orphans of this process's descendants are reparented here, not to init,
    so that descendants() still finds them and they can be reaped."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def descendants() -> list[psutil.Process]:
    """Every process below this one."""
    return psutil.Process().children(recursive=True)


def end_processes(processes, grace=3.0, signals=(signal.SIGTERM, signal.SIGKILL)):
    """Sends each signal in turn to what is left, waiting up to `grace`
    seconds after each; reaps those that are this process's children.
    A signal of None sends nothing: it only waits for them to go."""
    for sig in signals:
        for process in processes:
            try:
                if sig is not None:
                    process.send_signal(sig)
            except psutil.NoSuchProcess:
                pass
        deadline = time.monotonic() + grace
        while processes and time.monotonic() < deadline:
            _, processes = psutil.wait_procs(processes, timeout=0.05)
            processes = [process for process in processes if not _zombie_of_another(process)]
        if not processes:
            return


def _zombie_of_another(process) -> bool:
    # Gone for our purposes: only its own parent can reap it.
    try:
        return process.status() == psutil.STATUS_ZOMBIE and process.ppid() != os.getpid()
    except psutil.NoSuchProcess:
        return True


# Icons -------------------------------------------------------------------

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def icon_images(exe: Path) -> list[bytes]:
    """The images of the exe's icon group, in the group's order."""
    group = subprocess.run(["wrestool", "-x", "--type=14", str(exe)], capture_output=True, check=True).stdout
    images = []
    for i in range(struct.unpack_from("<H", group, 4)[0]):
        length, offset = struct.unpack_from("<II", group, 6 + 16 * i + 8)
        images.append(group[offset:offset + length])
    return images


def png_size(image: bytes):
    """(width, height) of a PNG image, or None if it is not one."""
    return struct.unpack(">II", image[16:24]) if image.startswith(PNG_SIGNATURE) else None
