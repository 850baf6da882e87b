"""An X display of a test's own: Xvfb, and openbox when a caption bar matters."""

import os
import re
import select
import subprocess
from pathlib import Path

from support.processes import QUIET, wait_for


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
        wait_for(lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout, 30,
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

    # Probes --------------------------------------------------------------

    def search(self, *search) -> list[str]:
        """Ids of the visible windows that `xdotool search` finds."""
        return self.x("xdotool", "search", "--onlyvisible", *search).stdout.split()

    def windows(self, title: str) -> list[int]:
        """Visible windows with exactly this title."""
        return [int(window) for window in self.search("--name", f"^{re.escape(title)}$")]

    def wait_for_window(self, title: str, seconds=30):
        return wait_for(lambda: self.windows(title), seconds, f"no window titled {title!r}")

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
