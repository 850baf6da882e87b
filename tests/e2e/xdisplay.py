"""An X display of our own for Wine's windows: Xvfb on a free display number,
openbox to draw the caption bars a player sees, and the xdotool probes that
find, focus and photograph a window."""

import os
import re
import select
import subprocess
import time
from pathlib import Path


class Display:
    def __init__(self, home: Path, size="1024x768"):
        """home: an empty folder for the window manager's settings and cache."""
        self.processes = []
        try:
            read, write = os.pipe()
            try:
                self.processes.append(subprocess.Popen(
                    ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{size}x24", "-nolisten", "tcp"],
                    pass_fds=(write,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL))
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
            self.env.update(DISPLAY=self.name, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
                            XDG_CACHE_HOME=str(home / "cache"))
            # A close button only, as on a Windows message box: the room the
            # other two would take keeps a narrow box's caption whole.
            config = home / "config" / "openbox"
            config.mkdir(parents=True, exist_ok=True)
            (config / "rc.xml").write_text('<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc">'
                                           "<theme><titleLayout>NLC</titleLayout></theme></openbox_config>\n")
            self.processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL))
            self._wait_for(lambda: "window id" in self._x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]),
                           "openbox did not take the display")
        except BaseException:
            self.close()
            raise

    def close(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.processes = []

    def _x(self, args, check=False):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=30, check=check).stdout

    def _wait_for(self, ready, failure, seconds=30):
        deadline = time.monotonic() + seconds
        while not ready():
            if time.monotonic() > deadline:
                raise RuntimeError(failure)
            time.sleep(0.05)

    # Probes --------------------------------------------------------------

    def windows(self, title: str):
        """Visible windows with exactly this title."""
        found = self._x(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$"])
        return [int(line) for line in found.split()]

    def wait_for_window(self, title: str, seconds=30):
        found = []
        self._wait_for(lambda: found.extend(self.windows(title)) or found, f"no window titled {title!r}", seconds)
        return found

    def activate(self, window: int):
        self._x(["xdotool", "windowactivate", "--sync", str(window)], check=True)

    def press_enter(self, window: int):
        # Focus first and type into the focused window: a key sent straight to
        # a window stays held down in Xvfb, and closes later boxes on its own.
        self.activate(window)
        self._x(["xdotool", "key", "Return"], check=True)

    def screenshot(self, window: int, path: Path):
        """The window with the frame openbox drew round it, as a small PNG."""
        frame = window
        while True:
            tree = self._x(["xwininfo", "-children", "-id", str(frame)])
            parent = re.search(r"Parent window id: (0x[0-9a-f]+)(.*)", tree)
            if parent is None or "the root window" in parent.group(2):
                break
            frame = int(parent.group(1), 16)
        # A dialog needs no more than a palette's colours to look the same.
        subprocess.run(["import", "-window", str(frame), "-strip", "-define", "png:exclude-chunks=date,time",
                        "-define", "png:compression-level=9", f"PNG8:{path}"],
                       env=self.env, check=True, capture_output=True, timeout=30)
