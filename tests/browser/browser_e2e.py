#!/usr/bin/env python3
"""Runs the Linux launcher against a real Chromium on a virtual X display.

The launcher runs as an unprivileged user (nobody, when the suite runs as
root; the caller otherwise) with a throwaway HOME, beside an address file that
points at an HTTP server of the suite's own. What it did is observed from
outside: the server's request log, the windows on the display, the
processes left running.

Usage: browser_e2e.py BUILD_DIR   (a native build: launcher, identity.env)
Set LAUNCHER_SCREENSHOTS=DIR to keep a picture of each window seen.
"""

import http.server
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts" / "lib"))
from support import Display, become_subreaper, descendants, end_processes, identity, wait_for  # noqa: E402

BUILD = Path(sys.argv.pop(1) if len(sys.argv) > 1 else "build/tools").resolve()
IDENTITY = identity(BUILD)
QUERY = f"/?desktop=1&launcher={IDENTITY['LAUNCHER_ID']}"
CAPTION = IDENTITY["LAUNCHER_CAPTION"]
REFUSED = "Nie udalo sie otworzyc gry. Otworz w przegladarce: "
PAGE_TITLE = "Gra testowa"
SCREENSHOTS = os.environ.get("LAUNCHER_SCREENSHOTS")
# The names the launcher looks for on PATH (browsers/places.cpp).
BROWSER_NAMES = {"microsoft-edge-stable", "microsoft-edge", "google-chrome-stable", "google-chrome", "chromium",
                 "chromium-browser", "brave-browser"}

# Places the launcher would try before or instead of what the suite offers;
# on a machine that has one, the runs below would prove something else.
FOREIGN_BROWSERS = ["/opt/microsoft/msedge/msedge", "/opt/google/chrome/chrome", "/snap/bin/chromium",
                    "/var/lib/flatpak/exports/bin"]


# Processes ---------------------------------------------------------------

def command_name(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return ""


def session_and_owner(pid):
    """(session id, owner's uid) of a process, or None if it has just ended,
    as a browser's short-lived helpers may."""
    try:
        return os.getsid(pid), os.stat(f"/proc/{pid}").st_uid
    except OSError:
        return None


# The game server ---------------------------------------------------------

class GameServer:
    """Answers every GET with a small page and records the request lines."""

    def __init__(self):
        requests = self.requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append((time.monotonic(), self.requestline))
                body = (f"<!doctype html><title>{PAGE_TITLE}</title>"
                        "<body style='margin:0;background:#1d2a44;color:#fff;font:32px sans-serif'>"
                        f"<p style='margin:40px'>{PAGE_TITLE}</p>").encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.address = f"http://127.0.0.1:{self.server.server_port}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def pages(self):
        """Request lines other than the browser's own icon requests."""
        return [line for _, line in self.requests if not line.startswith("GET /favicon.ico ")]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


# The display -------------------------------------------------------------

def screenshot(display, name):
    """The screen, cut to its windows (the one under test, alone on it)."""
    if not SCREENSHOTS:
        return
    Path(SCREENSHOTS).mkdir(parents=True, exist_ok=True)
    time.sleep(3)  # the page paints a moment after its title is set
    display.x("import", "-window", "root", "-trim", "+repage", str(Path(SCREENSHOTS) / name))


# The suite ---------------------------------------------------------------

class LinuxLauncherInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        become_subreaper()
        present = [path for path in FOREIGN_BROWSERS if os.path.exists(path)]
        if present:
            raise unittest.SkipTest(f"other browsers would be tried first: {present}")
        cls.tmp = Path(tempfile.mkdtemp(prefix="launcher-browser-"))
        cls.tmp.chmod(0o755)  # the unprivileged user must reach its folders
        cls.resources = []
        try:
            # Pictures show what a player sees, title bars included; the
            # checks themselves need no window manager.
            home = cls.tmp / "display" if SCREENSHOTS and shutil.which("openbox") else None
            cls.display = Display("1280x800", home=home)
            cls.resources.append(cls.display.close)
            cls.server = GameServer()
            cls.resources.append(cls.server.close)
        except BaseException:
            cls.tearDownClass()
            raise
        if os.geteuid() == 0:
            # Chromium refuses to run as root without giving up its sandbox.
            cls.user = pwd.getpwnam("nobody")
            cls.as_user = [shutil.which("setpriv"), f"--reuid={cls.user.pw_uid}", f"--regid={cls.user.pw_gid}", "--clear-groups"]
        else:
            cls.user = pwd.getpwuid(os.getuid())
            cls.as_user = []

    @classmethod
    def tearDownClass(cls):
        end_processes(descendants())
        for close in reversed(cls.resources):
            close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        self.case = Path(tempfile.mkdtemp(prefix="case-", dir=self.tmp))
        self.case.chmod(0o755)
        self.addCleanup(self.end_everything_but_the_display)
        del self.server.requests[:]

    def end_everything_but_the_display(self):
        keep = self.display.pids()
        end_processes([process for process in descendants() if process.pid not in keep])

    # Helpers -------------------------------------------------------------

    def owned_folder(self, name) -> Path:
        folder = self.case / name
        folder.mkdir()
        os.chown(folder, self.user.pw_uid, self.user.pw_gid)
        return folder

    def install(self) -> Path:
        app = self.case / "Gra"
        app.mkdir()
        shutil.copy(BUILD / "launcher", app / "launcher")
        (app / "server_address.txt").write_text(self.server.address + "\n")
        return app / "launcher"

    def environment(self, path):
        """What a desktop session gives a program, and nothing of this run."""
        return {"PATH": path, "HOME": str(self.owned_folder("home")), "TMPDIR": str(self.owned_folder("tmp")),
                "DISPLAY": self.display.name, "LANG": "C.UTF-8"}

    def start(self, launcher, path):
        return subprocess.Popen([*self.as_user, str(launcher)], env=self.environment(path), cwd=self.case,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    # Cases ---------------------------------------------------------------

    def test_opens_an_app_window_and_leaves_the_browser_running(self):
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
        self.assertEqual(self.server.pages(), [f"GET {QUERY} HTTP/1.1"])

        # The browser outlives the launcher, in a session of its own.
        browsers = [session_and_owner(process.pid) for process in descendants()
                    if command_name(process.pid) == "chromium"]
        browsers = [found for found in browsers if found]
        self.assertTrue(browsers, "the browser is still running")
        self.assertTrue(all(session != os.getsid(0) for session, _ in browsers))
        self.assertTrue(all(owner == self.user.pw_uid for _, owner in browsers))

    def test_without_an_app_browser_the_url_goes_to_xdg_open(self):
        # Every program of the usual PATH but the browsers the launcher looks
        # for: xdg-open then hands the URL to the desktop's default browser.
        tools = self.case / "bin"
        tools.mkdir()
        for folder in ("/usr/local/bin", "/usr/bin", "/bin"):
            for program in (os.listdir(folder) if os.path.isdir(folder) else []):
                if program not in BROWSER_NAMES and not (tools / program).exists():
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
        self.assertEqual(self.server.pages(), [f"GET {QUERY} HTTP/1.1"])
        # Debian's xdg-open waits for the browser it started; the launcher
        # gave it a moment, not the browser's lifetime.
        self.assertLess(time.monotonic() - started, 30)

    def test_without_browser_or_handler_the_notice_is_a_dialog(self):
        # A PATH with a dialog program and neither a browser nor xdg-open.
        tools = self.case / "bin"
        tools.mkdir()
        (tools / "zenity").symlink_to(shutil.which("zenity"))
        launcher = self.start(self.install(), str(tools))

        def dialog():
            """the notice's window"""
            return self.display.search("--name", f"^{re.escape(CAPTION)}$")

        window = wait_for(dialog, 30)[0]
        self.assertIsNone(launcher.poll(), "the launcher waits while the notice is open")
        screenshot(self.display, "linux-notice.png")
        # Closed as a player would: Return on the focused dialog. (xdotool
        # key --window would leave the key held down in Xvfb.)
        self.display.x("xdotool", "windowfocus", "--sync", window)
        self.display.x("xdotool", "key", "Return")
        out, err = launcher.communicate(timeout=15)
        self.assertEqual(launcher.returncode, 0)
        self.assertEqual(err, f"{CAPTION}: {REFUSED}{self.server.address}{QUERY}\n")
        self.assertEqual(self.display.search("--name", f"^{re.escape(CAPTION)}$"), [])
        self.assertEqual(self.server.pages(), [])

    def test_whatever_started_it_each_run_ends_in_one_start_or_one_notice(self):
        # What a parent (a file manager, a game library, a script) may leave to
        # the launcher, and what each run must still end in. Every program the
        # launcher starts is a stand-in that records its own signal state and
        # descriptors; it reads them with shell builtins, since a forked
        # command would show its own.
        everything = ["browser", "xdg-open", "dialog"]
        cases = [
            # name, the parent's state, programs on PATH, xdg-open's answer,
            # what is recorded in order, whether the dialog is a real one
            ("stderr a broken pipe", dict(stderr="broken"), ["xdg-open", "dialog"], 4, ["xdg-open", "dialog"], True),
            ("SIGCHLD ignored, xdg-open opens", dict(ignore="CHLD"), ["xdg-open", "dialog"], 0, ["xdg-open"], False),
            ("SIGCHLD ignored, xdg-open refuses", dict(ignore="CHLD"), ["xdg-open", "dialog"], 4,
             ["xdg-open", "dialog"], False),
            ("signals ignored and blocked", dict(ignore="INT,QUIT,HUP,PIPE,TERM", block="TERM,USR1"), everything, 0,
             ["browser"], False),
            ("std fds closed", dict(close_std=True), everything, 0, ["browser"], False),
            ("extra fds open", dict(extra_fds=True), everything, 0, ["browser"], False),
        ]
        launcher = self.install()
        environment = self.environment("")
        url = f"{self.server.address}{QUERY}"
        notice = f"{CAPTION}: {REFUSED}{url}"
        for number, (name, state, programs, answer, expected, real_dialog) in enumerate(cases):
            with self.subTest(name):
                record = self.case / f"record-{number}"
                tools = self.stand_ins(record, programs, answer, real_dialog)
                run = self.start_from_parent(launcher, dict(environment, PATH=str(tools)), **state)
                if real_dialog:

                    def dialog_or_end():
                        """the notice's window, or the launcher's end"""
                        return self.display.search("--name", f"^{re.escape(CAPTION)}$") or run.poll() is not None

                    shown = wait_for(dialog_or_end, 30)
                    if shown is not True:
                        self.display.x("xdotool", "windowfocus", "--sync", shown[0])
                        self.display.x("xdotool", "key", "Return")
                out, err = run.communicate(timeout=30)
                self.assertEqual(run.returncode, 0, err)

                def recorded():
                    """the starts recorded (a detached browser may write after the launcher ended)"""
                    return record.exists() and len(record.read_text().splitlines()) >= len(expected)

                if expected[-1] == "browser":
                    wait_for(recorded, 10)
                else:
                    time.sleep(0.5)  # nothing more is to come, and nothing does
                starts = [line.split("\t") for line in (record.read_text().splitlines() if record.exists() else [])]
                self.assertEqual([start[0] for start in starts], expected)
                for program, ignored, blocked, descriptors, argument in starts:
                    # glibc's posix_spawn leaves its own two signals (32, 33)
                    # ignored; a glibc program takes them back as it starts.
                    self.assertEqual((int(ignored, 16) & ~(3 << 31), int(blocked, 16)), (0, 0),
                                     f"{program} starts with default signals, none blocked")
                    self.assertEqual(descriptors, "0:null 1:null 2:null", f"{program} inherits nothing")
                    self.assertEqual(argument, notice.split(": ", 1)[1] if program == "dialog" else
                                     f"--app={url}" if program == "browser" else url)
                if state.get("stderr") != "broken":
                    self.assertEqual(err, f"{notice}\n" if "dialog" in expected else "")

    def stand_ins(self, record, programs, answer, real_dialog):
        """A PATH folder of recording stand-ins for the browser, xdg-open and
        the dialog; each appends one line: its name, SigIgn, SigBlk, its
        descriptors below 10 (/dev/null shown as null) and its last argument."""
        tools = self.case / f"bin-{record.name}"
        tools.mkdir()
        commands = {"browser": ("chromium", "exit 0"), "xdg-open": ("xdg-open", f"exit {answer}"),
                    "dialog": ("zenity", f"exec {shutil.which('zenity')} \"$@\"" if real_dialog else "exit 0")}
        for program in programs:
            file, then = commands[program]
            (tools / file).write_text(f"""#!/bin/sh
while read -r key value; do
  case $key in SigIgn:) ignored=$value ;; SigBlk:) blocked=$value ;; esac
done < /proc/$$/status
descriptors=
for fd in 0 1 2 3 4 5 6 7 8 9; do
  if [ /proc/$$/fd/$fd -ef /dev/null ]; then descriptors="$descriptors $fd:null"
  elif [ -e /proc/$$/fd/$fd ]; then descriptors="$descriptors $fd"; fi
done
for last; do :; done
last=${{last#--text=}}
printf '%s\\t%s\\t%s\\t%s\\t%s\\n' {program} "$ignored" "$blocked" "${{descriptors# }}" "$last" >> {record}
{then}
""")
            (tools / file).chmod(0o755)
        return tools

    def start_from_parent(self, launcher, environment, ignore="", block="", close_std=False, extra_fds=False, stderr=None):
        """The launcher, exec'd by a parent that leaves it the given state."""
        parent = ("import os, signal, sys\n"
                  "ignore, block, close_std, launcher = sys.argv[1:]\n"
                  # Python's own SIGPIPE choice is undone; its ignored SIGXFSZ
                  # stays, as any Python program leaves it to what it starts.
                  "signal.signal(signal.SIGPIPE, signal.SIG_DFL)\n"
                  "for name in filter(None, ignore.split(',')):\n"
                  "    signal.signal(getattr(signal, 'SIG' + name), signal.SIG_IGN)\n"
                  "signal.pthread_sigmask(signal.SIG_BLOCK,\n"
                  "                       [getattr(signal, 'SIG' + name) for name in filter(None, block.split(','))])\n"
                  "if close_std == '1':\n"
                  "    for fd in (0, 1, 2):\n"
                  "        os.close(fd)\n"
                  "os.execv(launcher, [launcher])\n")
        extra = []
        if extra_fds:
            reader, writer = os.pipe()
            extra = [reader, writer, os.open(self.case, os.O_RDONLY)]
        broken = None
        if stderr == "broken":
            reader, broken = os.pipe()
            os.close(reader)
        try:
            return subprocess.Popen([sys.executable, "-c", parent, ignore, block, "1" if close_std else "",
                                     str(launcher)], env=environment, cwd=self.case,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=broken if broken is not None else subprocess.PIPE, text=True,
                                    pass_fds=extra)
        finally:
            for fd in extra + ([broken] if broken is not None else []):
                os.close(fd)


if __name__ == "__main__":
    # What this run writes, the unprivileged player must read and search,
    # whatever umask the caller has.
    os.umask(0o022)
    unittest.main(verbosity=2)
