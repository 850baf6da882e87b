#!/usr/bin/env python3
"""Runs the Linux launcher against a real Chromium on a virtual X display,
and in a Wayland-only session (weston, headless, with no X server at all).

The launcher runs as an unprivileged user (nobody, when the suite runs as
root; the caller otherwise) with a throwaway HOME, beside an address file that
points at an HTTP server of the suite's own. What it did is observed from
outside: the server's request log, the windows on the display (on Wayland,
as the compositor's protocol log names them), the processes left running.

Usage: browser_e2e.py [RELEASE_DIR [DEVELOPERS_DIR]] [UNITTEST OPTIONS AND TESTS]
  RELEASE_DIR:    the shipped Linux launcher's build, linux-release (launcher,
                  identity.env)
  DEVELOPERS_DIR: the developers' build, linux, whose check_address runs on
                  this machine's ICU, and the list of places the launcher
                  looks for browsers (browser_places.txt)
Set LAUNCHER_SCREENSHOTS=DIR to keep a picture of each window seen.
"""

import concurrent.futures
import html
import json
import os
import pwd
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
from dataclasses import dataclass
from functools import partial
from pathlib import Path

import psutil

from support.build import Build, browser_places
from support.display import Display
from support.processes import QUIET, become_subreaper, descendants, end_processes, wait_for
from support.serving import PAGE_TITLE, GameServer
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


# A Wayland session -------------------------------------------------------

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


# Hosts for the host check ------------------------------------------------

def escaped(text):
    """`text` with every byte but letters, digits and '-' percent-escaped,
    so that the address file holds it as the launcher writes it."""
    quoted = urllib.parse.quote(text, safe="", encoding="utf-8")
    return quoted.replace(".", "%2E").replace("_", "%5F").replace("~", "%7E")


def generated_hosts():
    """A few thousand hosts, written as the launcher writes them into the
    launch URL (non-ASCII percent-escaped), that browsers open or refuse:
    characters whose IDNA status changed between Unicode versions, ones that
    every version refuses, and a random spread of the rest."""
    rng = random.Random(20261217)
    changed = ([*range(0x10A0, 0x10C6), 0x10C7, 0x10CD, 0x115F, 0x1160, 0x3164, 0xFFA0, 0x04C0, 0x2183, 0x17B4,
                0x17B5, 0x1E9E])
    lasting = [0x80, 0x85, 0x9F, 0xA0, 0xA8, 0x2000, 0x200A, 0x202F, 0x3000, 0xE000, 0xF8FF, 0xF0000, 0xFDD0,
               0xFFFE, 0x1FFFF, 0x10FFFF, 0xFF0F, 0xFF1A, 0xFF20, 0xFE6B, 0x2100, 0x2101, 0x2474, 0x2488]
    table = [0x1680, 0x180E, *range(0x200B, 0x2010), 0x2024, 0x2028, 0x2029, *range(0x202A, 0x202F),
             *range(0x2060, 0x2065), 0x2FF0, 0x2FFB, 0xFEFF, 0xFFF9, 0xFFFC, 0xFFFD, 0xE0001, 0xE0100, 0x1D173]
    newer = [0x1FAE9, 0x1C89, 0x2EBF0, 0x31350, 0x4FFFD, 0x1CC00, 0x10D40, 0xA7CE, 0xA7CF, 0x088F, 0x1E6C0,
             0x16EA0]
    spread = [*range(0xA0, 0x250, 3), *range(0x300, 0x370, 5), 0x5D0, 0x627, 0x660, 0x6F0, 0x915, 0x94D]
    spread += [c for c in (rng.randrange(0x250, 0x30000) for _ in range(700)) if not 0xD800 <= c <= 0xDFFF]
    hosts = []
    for c in changed + lasting + table + newer:
        ch = chr(c)
        hosts += [f"a{ch}b", f"{ch}a", f"game.{ch}", f"\u05d0{ch}"]
    for c in spread:
        ch = chr(c)
        hosts += [rng.choice([f"a{ch}b", f"{ch}a", f"game.{ch}", f"{ch}\u05d0", f"1.2.3.{ch}"])]
    # ASCII: every character between letters, numbers read as IPv4, and xn--
    # labels alone and beside non-ASCII ones.
    hosts += [f"a{chr(c)}b" for c in range(0x20, 0x7F)]
    hosts += ["1.2.3.4", "1.2.3.4.5", "0x7f.1", "1.2.3.256", "4294967295", "4294967296", "09", "a.1", "1..2"]
    hosts += ["xn--e1afmkfd.xn--p1ai", "xn--a", "xn--a.\u043f", "xn--ab-l3t.\u043f", "xn--d5a.\u043f", "xn--zca"]
    hosts += ["\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444", "fa\u00df.de", "\u0915\u094d\u200d",
              "a\u200db", "\u05d0\u05d1", "a\u05d0", "\u05d0.1a", "\u0301a"]
    # Percent signs that IDNA maps to '%', which Chromium reads as escapes.
    hosts += ["\uff05\uff14\uff11.com", "x\uff05\uff14\uff11", "a\ufe6a41b", "a\uff05b", "\uff05\uff10\uff10.com",
              "a\uff05\uff12\uff10b"]
    written = []
    for host in dict.fromkeys(hosts):
        parts = host.split(".")
        written.append(".".join(escaped(part) for part in parts))
    return written


def conformance_hosts(source):
    """The sources of Unicode's IDNA conformance cases (tools/idna/IdnaTestV2.txt)
    as hosts, written as the launcher writes them."""
    hosts = []
    for line in (source / "tools" / "idna" / "IdnaTestV2.txt").read_text(encoding="utf-8").splitlines():
        field = line.split("#", 1)[0].split(";", 1)[0].strip()
        if not field or field == '""':
            continue
        text = re.sub(r"\\u([0-9A-Fa-f]{4})|\\x\{([0-9A-Fa-f]+)\}",
                      lambda m: chr(int(m.group(1) or m.group(2), 16)), field)
        if any(0xD800 <= ord(c) <= 0xDFFF for c in text):
            continue  # a lone surrogate, which no address file in UTF-8 holds
        hosts.append(".".join(escaped(part) for part in text.split(".")))
    return list(dict.fromkeys(hosts))


def in_chromium(chromium, as_user, home, page, script):
    """Runs `script` in a page of headless Chromium, as the given user, and
    gives back the text it leaves in the page's element "out"."""
    page.write_text("<!doctype html><meta charset=utf-8><body><pre id=out></pre><script>\n"
                    f"document.getElementById('out').textContent = (() => {{ {script} }})();\n</script>\n")
    page.chmod(0o644)
    run = subprocess.run([*as_user, chromium, "--headless", "--disable-gpu", "--no-first-run",
                          f"--user-data-dir={home}/profile", "--dump-dom", page.as_uri()],
                         env={"PATH": "/usr/bin:/bin", "HOME": str(home), "LANG": "C.UTF-8"},
                         capture_output=True, text=True, timeout=120)
    found = re.search(r'<pre id="out">(.*?)</pre>', run.stdout, re.S)
    if not found:
        raise AssertionError(f"Chromium gave no answer:\n{run.stderr[-2000:]}")
    return html.unescape(found.group(1))

# The suite ---------------------------------------------------------------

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
        cls.tmp = Path(tempfile.mkdtemp(prefix="launcher-browser-"))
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
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        self.case = Path(tempfile.mkdtemp(prefix="case-", dir=self.tmp))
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


class LinuxLauncherInBrowser(PlayerCase):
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

    # Cases ---------------------------------------------------------------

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

    def test_without_browser_or_handler_the_notice_is_a_dialog(self):
        said = self.config.release.said
        # A PATH with a dialog program and neither a browser nor xdg-open.
        tools = self.case / "bin"
        tools.mkdir()
        (tools / "zenity").symlink_to(shutil.which("zenity"))
        launcher = self.start(self.install(), str(tools))

        def dialog():
            """the notice's window"""
            return self.display.search("--name", f"^{re.escape(said.caption)}$")

        # zenity's first window on a fresh HOME can take a while on a busy machine.
        window = wait_for(dialog, 90)[0]
        self.assertIsNone(launcher.poll(), "the launcher waits while the notice is open")
        screenshot(self.display, "linux-notice.png")
        # Closed as a player would: Return on the focused dialog. (xdotool
        # key --window would leave the key held down in Xvfb.)
        self.display.x("xdotool", "windowfocus", "--sync", window)
        self.display.x("xdotool", "key", "Return")
        out, err = launcher.communicate(timeout=15)
        self.assertEqual(launcher.returncode, 0)
        self.assertEqual(err, f"{said.caption}: {said.refused}{self.server.address}{said.query}\n")
        self.assertEqual(self.display.search("--name", f"^{re.escape(said.caption)}$"), [])
        self.assertEqual(self.server.pages(), [])

    def test_whatever_started_it_each_run_ends_in_one_start_or_one_notice(self):
        said = self.config.release.said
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
        url = f"{self.server.address}{said.query}"
        notice = f"{said.caption}: {said.refused}{url}"
        for number, (name, state, programs, answer, expected, real_dialog) in enumerate(cases):
            with self.subTest(name):
                record = self.case / f"record-{number}"
                tools = self.stand_ins(record, programs, answer, real_dialog)
                run = self.start_from_parent(launcher, dict(environment, PATH=str(tools)), **state)
                if real_dialog:

                    def dialog_or_end():
                        """the notice's window, or the launcher's end"""
                        return self.display.search("--name", f"^{re.escape(said.caption)}$") or run.poll() is not None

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
                    self.assertEqual((int(ignored, 16), int(blocked, 16)), (0, 0),
                                     f"{program} starts with default signals, none blocked")
                    self.assertEqual(descriptors, "0:null 1:null 2:null", f"{program} inherits nothing")
                    self.assertEqual(argument, notice.split(": ", 1)[1] if program == "dialog" else
                                     f"--app={url}" if program == "browser" else url)
                if state.get("stderr") != "broken":
                    self.assertEqual(err, f"{notice}\n" if "dialog" in expected else "")

    def test_the_host_check_refuses_exactly_what_chromium_refuses(self):
        # The packaging host check (check_address --browser) against Chromium's own URL parser, host by host:
        # what it refuses Chromium does not open, and what it takes, with a warning or without, Chromium opens.
        hosts = list(dict.fromkeys(generated_hosts() + conformance_hosts(Path(__file__).resolve().parents[2])))
        folder = self.case / "addresses"
        folder.mkdir()

        def check(numbered):
            number, host = numbered
            address = folder / f"{number}.txt"
            address.write_text(f"http://{host}\n")
            run = subprocess.run([self.config.developers / "check_address", "--browser", address], capture_output=True,
                                 text=True, timeout=30)
            if run.returncode == 0:
                self.assertTrue(run.stdout.startswith(f"http://{host}/?"), run.stdout)
                warned = [line for line in run.stderr.splitlines() if line]
                self.assertTrue(all(line.startswith("warning: ") for line in warned), run.stderr)
                return "warned" if warned else "accepted", run.stderr
            self.assertEqual(run.returncode, 1, run.stderr)
            if run.stderr.startswith("the launcher would refuse this address"):
                return "launcher", run.stderr
            self.assertTrue(run.stderr.startswith("browsers would reject this address: "), run.stderr)
            return "refused", run.stderr

        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            verdicts = list(pool.map(check, enumerate(hosts)))
        checked = [(host, verdict, told) for host, (verdict, told) in zip(hosts, verdicts) if verdict != "launcher"]

        # Chromium's URL parser, as a page's `new URL` runs it: the host it
        # writes, or null.
        home = self.owned_folder("chromium-home")
        chromium = partial(in_chromium, shutil.which("chromium"), self.as_user, home)
        parsed = json.loads(chromium(self.case / "parse.html", f"""
            return JSON.stringify({json.dumps([host for host, _, _ in checked])}.map(host => {{
              try {{ return new URL('http://' + host + '/').hostname; }} catch (e) {{ return null; }}
            }}));"""))
        self.assertEqual(len(parsed), len(checked))
        # Unlike the URL Standard, that parser keeps a space in a host (as
        # %20); whether the browser then reaches a server is asked of its
        # network stack: a request to the host under .localhost, which
        # Chromium sends to this machine without asking DNS, reaches the
        # suite's server or not. A plain host shows that such requests do.
        doubtful = {number: parsed[number] for number, (_, verdict, _) in enumerate(checked)
                    if verdict == "refused" and parsed[number] is not None}
        probes = {"control": "game.example", **{str(number): written for number, written in doubtful.items()}}
        port = self.server.server.port
        chromium(self.case / "reach.html", f"""
            for (const [name, host] of Object.entries({json.dumps(probes)})) {{
              const request = new XMLHttpRequest();
              try {{
                request.open('GET', `http://${{host}}.localhost:{port}/reach-${{name}}`, false);
                request.send();
              }} catch (e) {{}}
            }}
            return 'done';""")
        reached = {line.split()[1].removeprefix("/reach-") for line in self.server.pages()}
        self.assertIn("control", reached, "a request to a plain host under .localhost reaches the server")
        opened = [written if written is not None and (number not in doubtful or str(number) in reached) else None
                  for number, written in enumerate(parsed)]

        counts = {}
        for (host, verdict, told), written in zip(checked, opened):
            key = (verdict, "opens" if written is not None else "refuses")
            counts[key] = counts.get(key, 0) + 1
            with self.subTest(host=host):
                if verdict == "refused":
                    self.assertIsNone(written, f"Chromium opens it as {written}, the check says: {told}")
                else:
                    self.assertIsNotNone(written, f"Chromium refuses it, the check {verdict} it {told}")
        print(f"\n{len(hosts)} hosts, {len(hosts) - len(checked)} refused by the launcher itself, "
              f"{len(doubtful)} that Chromium parses but does not reach; check_address --browser against "
              "Chromium:", file=sys.stderr)
        for verdict in ("refused", "warned", "accepted"):
            print(f"  {verdict:8}: Chromium opens {counts.get((verdict, 'opens'), 0):5}, "
                  f"refuses {counts.get((verdict, 'refuses'), 0):5}", file=sys.stderr)
        for verdict in ("refused", "warned", "accepted"):
            self.assertTrue(counts.get((verdict, "opens")) or counts.get((verdict, "refuses")),
                            f"the corpus holds hosts the check {verdict}")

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

    def start_from_parent(self, launcher, environment, ignore="", block="", close_std=False, extra_fds=False,
                          stderr=None):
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
    # What this run writes, the unprivileged player must read and search,
    # whatever umask the caller has.
    os.umask(0o022)
    run_suite(Builds.read, release="build/linux-release", developers="build/linux")
