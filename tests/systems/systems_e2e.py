#!/usr/bin/env python3
"""Runs the shipped Linux launcher where the system offers nothing but a
kernel: in a root that holds the launcher, a static busybox and a stand-in
browser, entered in a mount namespace of the launcher's own whose mounts end
with its last process. One argument for the browser, the notices on
stderr, only /dev/null inherited whatever close_range answers, and every
path the launcher touches.

Usage: systems_e2e.py [RELEASE_DIR] [UNITTEST OPTIONS AND TESTS]
  RELEASE_DIR: the shipped Linux launcher's build, linux-release (launcher,
               identity.env)
"""

import errno
import os
import re
import shutil
import signal
import socket
import stat
import unittest
from pathlib import Path

from in_roots import HOST_PATH, TOOLS, end_all_but, main, started_process
from support.build import Build
from support.processes import become_subreaper, descendants, wait_for
from support.scratch import class_folder, test_folder

# Where the launcher is, and what it is given, in the empty root.
GAME = "/game"
PLAYER_PATH = "/usr/local/bin:/usr/bin"  # the stand-in browser is in the last folder
PLAYER_HOME = "/home/player"
NO_DISPLAY, DISPLAY = {}, {"DISPLAY": ":9"}  # no X server: a dialog could not open anyway

# Enters the root given first, with /proc and /dev/null from this system,
# and runs the rest of the command line (which chroots into it). Not
# buildroot.inside's way in: that one gives the root the host's whole /dev,
# a tmpfs /tmp, a bound folder and LANG, more than this root's nothing but a
# kernel; and it runs the command only after pivot_root has let the host go,
# so the host's strace (the root has no C library for one) would have to
# trace the entry's own Python and mount too, the failing close_range
# reaching them as well, and Python then walks /proc/self/fd itself. No
# sandbox runs here, so chroot loses nothing.
ENTER_EMPTY = ('mount --make-rprivate / && mount --rbind /proc "$0/proc" && mount --bind /dev/null "$0/dev/null" '
               '&& exec "$@"')

# A stand-in browser: it records its pid and arguments, then becomes a
# busybox that sleeps holding exactly the descriptors it was given (the
# shell's own are close-on-exec), for the suite to read from outside.
STAND_IN = """#!/bin/sh
{ echo $$; for arg do printf '%s\\n' "$arg"; done; } > /out/record.new
mv /out/record.new /out/record
exec /bin/busybox sleep 600
"""
ASLEEP = b"/bin/busybox\x00sleep\x00600\x00"

# Where the launcher looks, in its order (browsers/places.h): "$PATH/" is
# each folder of PATH, "$HOME/" the home folder.
BROWSER_PLACES = [
    "$PATH/microsoft-edge-stable", "$PATH/microsoft-edge", "/opt/microsoft/msedge/msedge",
    "/var/lib/flatpak/exports/bin/com.microsoft.Edge", "$HOME/.local/share/flatpak/exports/bin/com.microsoft.Edge",
    "$PATH/google-chrome-stable", "$PATH/google-chrome", "/opt/google/chrome/chrome",
    "/var/lib/flatpak/exports/bin/com.google.Chrome", "$HOME/.local/share/flatpak/exports/bin/com.google.Chrome",
    "$PATH/chromium", "$PATH/chromium-browser", "/snap/bin/chromium",
    "/var/lib/flatpak/exports/bin/org.chromium.Chromium",
    "$HOME/.local/share/flatpak/exports/bin/org.chromium.Chromium",
    "$PATH/brave-browser", "/var/lib/flatpak/exports/bin/com.brave.Browser",
    "$HOME/.local/share/flatpak/exports/bin/com.brave.Browser",
]
UP_TO_CHROMIUM = BROWSER_PLACES[:BROWSER_PLACES.index("$PATH/chromium") + 1]
DIALOGS = ["$PATH/zenity", "$PATH/kdialog", "$PATH/xmessage"]

# How the launcher touches a path, by the system call strace names.
HOW = {"readlink": "reads link", "readlinkat": "reads link", "open": "opens", "openat": "opens", "openat2": "opens",
       "stat": "looks for", "lstat": "looks for", "newfstatat": "looks for", "statx": "looks for",
       "access": "looks for", "faccessat": "looks for", "faccessat2": "looks for", "execve": "starts",
       "execveat": "starts"}
FORKS = ("clone", "clone3", "vfork", "fork")

# Everything the launcher touches in the system, by case: the address, the
# programs in the root, the display, and what it touches.
TOUCHED = [
    ("a browser on PATH", "http://192.0.2.7:8080\n", ["chromium"], NO_DISPLAY,
     [("/proc/self/exe", "reads link"), (f"{GAME}/server_address.txt", "opens"),
      *((place, "looks for") for place in UP_TO_CHROMIUM),
      ("/dev/null", "opens"), ("/usr/bin/chromium", "starts")]),
    ("a refused address, with a display", "ftp://192.0.2.7/\n", ["chromium"], DISPLAY,
     [("/proc/self/exe", "reads link"), (f"{GAME}/server_address.txt", "opens"),
      *((place, "looks for") for place in DIALOGS)]),
    ("nothing to open it, with a display", "http://192.0.2.7:8080\n", [], DISPLAY,
     [("/proc/self/exe", "reads link"), (f"{GAME}/server_address.txt", "opens"),
      *((place, "looks for") for place in [*BROWSER_PLACES, "$PATH/xdg-open", *DIALOGS])]),
]


def expand(touched):
    """The table's entries with $PATH/ and $HOME/ written out."""
    out = set()
    for path, how in touched:
        if path.startswith("$PATH/"):
            out |= {(f"{folder}/{path.removeprefix('$PATH/')}", how) for folder in PLAYER_PATH.split(":")}
        else:
            out.add((path.replace("$HOME", PLAYER_HOME), how))
    return out


def system_calls(trace: Path):
    """(name, arguments, result) of each complete call in one process's strace file."""
    for line in trace.read_text().splitlines():
        if found := re.match(r"(\w+)\((.*)\)\s+= (.*)$", line):
            yield found.groups()


def first_string(arguments: str) -> str | None:
    found = re.search(r'"((?:[^"\\]|\\.)*)"', arguments)
    return found.group(1) if found else None


def touched_by_launcher(traces: Path, launcher: str) -> set[tuple[str, str]]:
    """(path, how) for each path that the launcher, and the children it
    forks up to the moment they become another program, touch; from the
    files of strace -ff -o TRACES/t."""
    calls = {int(file.name.split(".")[-1]): list(system_calls(file)) for file in traces.glob("t.*")}
    touched = set()

    def follow(pid, started):
        for name, arguments, result in calls.get(pid, []):
            if not started:
                started = name == "execve" and first_string(arguments) == launcher and result == "0"
                continue
            if name in FORKS:
                if result.isdigit():
                    follow(int(result), True)
                continue
            path = first_string(arguments)
            if path:
                touched.add((path, HOW.get(name, name)))
            if name == "execve" and result == "0":
                return  # another program from here on

    for pid in calls:
        follow(pid, False)
    return touched


def descriptors(pid) -> dict[int, os.stat_result]:
    """A process's open descriptors, each with what it refers to."""
    folder = Path(f"/proc/{pid}/fd")
    return {int(fd): os.stat(folder / fd) for fd in os.listdir(folder)}


def is_dev_null(found: os.stat_result) -> bool:
    null = os.stat("/dev/null")
    return stat.S_ISCHR(found.st_mode) and found.st_rdev == null.st_rdev


class InAnEmptyRoot(unittest.TestCase):
    """The launcher where the system offers nothing but a kernel: no C
    library, no loader, no /etc; only /proc and /dev/null."""
    config: Build  # the command line's, set by run_suite
    busybox = Path("/bin/busybox")  # the root's shell and stand-in browser, of the launcher's machine

    @classmethod
    def setUpClass(cls):
        missing = [name for name, found in TOOLS.items() if not found]
        if not cls.busybox.is_file():
            missing.append(f"Debian's static busybox ({cls.busybox}, package busybox-static)")
        if missing:
            raise AssertionError(f"this suite needs {', '.join(missing)}")
        become_subreaper()
        cls.tmp = class_folder(cls, "systems")
        # As another user, in a user namespace of its own where it is root.
        cls.unshare = [TOOLS["unshare"], *([] if os.geteuid() == 0 else ["--map-root-user"]), "--mount", "--fork"]

    def setUp(self):
        self.addCleanup(end_all_but)
        self.root = self.tmp / self.id().rsplit(".", 1)[-1]
        for folder in ("bin", "usr/bin", "proc", "dev", "out", GAME.lstrip("/")):
            (self.root / folder).mkdir(parents=True)
        shutil.copy(self.busybox, self.root / "bin" / "busybox")
        (self.root / "bin" / "sh").symlink_to("busybox")
        (self.root / "dev" / "null").touch()
        shutil.copy(self.config.folder / "launcher", self.root / GAME.lstrip("/") / "launcher")
        self.record = self.root / "out" / "record"

    # Helpers -------------------------------------------------------------

    def offer(self, address: str | None, programs=("chromium",)):
        """Writes the address file (or none) and the stand-in programs."""
        if address is not None:
            (self.root / GAME.lstrip("/") / "server_address.txt").write_text(address)
        for program in programs:
            stand_in = self.root / "usr" / "bin" / program
            stand_in.write_text(STAND_IN)
            stand_in.chmod(0o755)

    def start(self, display=NO_DISPLAY, tracer=(), pass_fds=(), program=f"{GAME}/launcher"):
        """The launcher (or another program of the root) started in the root
        by a parent that leaves it `pass_fds` too."""
        player = {"PATH": PLAYER_PATH, "HOME": PLAYER_HOME, **display}
        command = [*self.unshare, "--", TOOLS["sh"], "-c", ENTER_EMPTY, self.root, "env", "-i",
                   *(f"{key}={value}" for key, value in player.items()), *tracer, TOOLS["chroot"], self.root, program]
        return started_process(self, command, env={"PATH": HOST_PATH}, pass_fds=pass_fds)

    def started(self):
        """(pid, arguments) of the stand-in browser once it is asleep."""

        def recorded():
            """the stand-in browser's record"""
            return self.record.exists() and self.record.read_text().splitlines()

        pid, *arguments = wait_for(recorded, 15)
        wait_for(lambda: self.asleep(int(pid)), 15, "the stand-in did not fall asleep")
        return int(pid), arguments

    def asleep(self, pid: int) -> bool:
        """Whether the process `pid` is the stand-in asleep."""
        return Path(f"/proc/{pid}/cmdline").read_bytes() == ASLEEP

    def traced(self, *options):
        """strace, writing each process's calls to a file of its own."""
        traces = test_folder(self, "trace", within=self.tmp)
        return traces, [TOOLS["strace"], "-ff", "-s", "4096", "-o", str(traces / "t"), *options]

    # Cases ---------------------------------------------------------------

    def test_a_good_address_starts_the_browser_with_one_argument(self):
        said = self.config.said
        self.offer("http://192.0.2.7:8080\n")
        launcher = self.start()
        out, err = launcher.communicate(timeout=30)
        self.assertEqual((launcher.returncode, err), (0, ""))
        _, arguments = self.started()
        self.assertEqual(arguments, [f"--app=http://192.0.2.7:8080{said.query}"])

    def test_a_refused_address_is_said_on_stderr_and_starts_nothing(self):
        said = self.config.said
        cases = [("no address file", None, said.missing),
                 ("a FIFO in its place, which no writer ever opens", "FIFO", said.missing),
                 ("not http or https", "ftp://192.0.2.7/\n", said.invalid),
                 ("port 0", "http://192.0.2.7:0\n", said.bad_port)]
        address_file = self.root / GAME.lstrip("/") / "server_address.txt"
        for name, address, notice in cases:
            with self.subTest(name):
                address_file.unlink(missing_ok=True)
                if address == "FIFO":
                    os.mkfifo(address_file)
                    address = None
                self.offer(address)
                launcher = self.start(DISPLAY)
                out, err = launcher.communicate(timeout=30)
                self.assertEqual(launcher.returncode, 0)
                # No dialog program exists here: the line on stderr is all.
                self.assertEqual(err, f"{said.caption}: {notice}\n")
                # A browser it had started would still be running, asleep.
                self.assertEqual(descendants(), [])
                self.assertFalse(self.record.exists())

    def test_the_browser_inherits_only_dev_null_whatever_the_kernel_says_to_close_range(self):
        # 200 descriptors the launcher's parent lets it inherit, of every
        # kind and up to a high number.
        reader, writer = os.pipe()
        left, right = socket.socketpair()
        kinds = [reader, writer, left.detach(), right.detach(), os.open(self.root, os.O_RDONLY | os.O_DIRECTORY),
                 os.open(self.root / "bin" / "busybox", os.O_RDONLY)]
        extra = [*kinds, *(os.dup(kinds[n % len(kinds)]) for n in range(199 - len(kinds))),
                 os.dup2(reader, 1000, inheritable=False)]
        self.addCleanup(lambda: [os.close(fd) for fd in extra])
        self.offer("http://192.0.2.7:8080\n")

        # Started by that parent without the launcher, the stand-in holds
        # them all: what the suite sees below is what was inherited.
        run = self.start(pass_fds=extra, program="/usr/bin/chromium")
        pid, _ = self.started()
        self.assertLessEqual(set(extra), set(descriptors(pid)))
        os.kill(pid, signal.SIGKILL)
        run.communicate(timeout=30)

        # On Linux 5.11 and later close_range does it in one call; before
        # 5.9 the kernel does not know the call, 5.9 and 5.10 not its flag:
        # then the launcher walks /proc/self/fd.
        for injected in (None, "ENOSYS", "EINVAL"):
            with self.subTest(close_range=injected or "as the kernel answers"):
                self.record.unlink()
                traces, tracer = self.traced("-e", "trace=close_range,open,openat,fcntl",
                                             "-e", f"inject=close_range:error={injected}") if injected else (None, ())
                run = self.start(tracer=tracer, pass_fds=extra)
                if not tracer:
                    self.assertEqual(run.wait(30), 0)
                pid, _ = self.started()
                found = descriptors(pid)
                self.assertEqual(sorted(found), [0, 1, 2])
                self.assertTrue(all(is_dev_null(found[fd]) for fd in (0, 1, 2)), found)
                os.kill(pid, signal.SIGKILL)  # strace waits for every process it follows
                out, err = run.communicate(timeout=30)
                self.assertEqual(run.returncode, 0, err)
                if injected:
                    # The call failed as asked, so the walk is what marked them.
                    calls = [call for file in traces.glob("t.*") for call in system_calls(file)]
                    self.assertIn(("close_range", "3, 4294967295, CLOSE_RANGE_CLOEXEC",
                                   f"-1 {injected} ({os.strerror(getattr(errno, injected))}) (INJECTED)"), calls)
                    self.assertTrue(any(name in ("open", "openat") and first_string(arguments) == "/proc/self/fd"
                                        for name, arguments, _ in calls), "the launcher read /proc/self/fd")
                    marked = {int(arguments.split(",")[0]) for name, arguments, _ in calls
                              if name == "fcntl" and "F_SETFD, FD_CLOEXEC" in arguments}
                    self.assertLessEqual(set(extra), marked)

    def test_what_the_launcher_touches_in_the_system(self):
        for name, address, programs, display, expected in TOUCHED:
            with self.subTest(name):
                for program in (self.root / "usr" / "bin").iterdir():
                    program.unlink()
                self.record.unlink(missing_ok=True)
                self.offer(address, programs)
                traces, tracer = self.traced("-e", "trace=%file," + ",".join(FORKS))
                run = self.start(display, tracer=tracer)
                if any(how == "starts" for _, how in expected):
                    pid, _ = self.started()
                    os.kill(pid, signal.SIGKILL)
                out, err = run.communicate(timeout=30)
                self.assertEqual(run.returncode, 0, err)
                touched = touched_by_launcher(traces, f"{GAME}/launcher")
                self.assertEqual(touched, expand(expected),
                                 f"\nmore than expected: {sorted(touched - expand(expected))}"
                                 f"\nless than expected: {sorted(expand(expected) - touched)}")


if __name__ == "__main__":
    main()
