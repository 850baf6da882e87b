"""The Linux edition's figures for bench.py: the hand-off to a real Chromium
on a virtual display, and the launchers' sizes. Each function gives report
rows: (measure, value, goal, note).
"""

import math
import os
import pwd
import shutil
import signal
import statistics
import subprocess
import tempfile
import threading
import time
from pathlib import Path

import static_binary
from support.build import identity
from support.display import Display
from support.processes import become_subreaper, descendants, end_processes
from support.serving import Quiet, Server

HANDOFF_ROUNDS = 10


class _FirstRequest(Quiet):
    seen = None  # a threading.Event per run, set at the first request

    def do_GET(self):
        if _FirstRequest.seen and not _FirstRequest.seen.is_set():
            _FirstRequest.seen.time = time.perf_counter()
            _FirstRequest.seen.set()
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()


def chromium_handoff(launcher: Path):
    """Time from the start to the server's first request: the launcher, and
    Chromium started directly with the same argument. Alternating warm runs
    (one unmeasured start first fills the profile); the browser is ended
    after each, so every run starts it afresh."""
    chromium = shutil.which("chromium")
    if not chromium:
        return [("Linux: hand-off to Chromium", "not measured", "", "chromium is not installed")]
    become_subreaper()
    # A folder of its own that the unprivileged user can reach, removed
    # whatever happens (what Chromium left there included).
    with tempfile.TemporaryDirectory(prefix="launcher-bench-chromium-", ignore_cleanup_errors=True) as scratch:
        tmp = Path(scratch)
        tmp.chmod(0o755)
        times = _handoff_times(launcher, chromium, tmp)
    if times is None:
        return [("Linux: hand-off to Chromium", "not measured", "", "no request reached the server")]
    launcher_ms, direct_ms = statistics.median(times["launcher"]), statistics.median(times["direct"])
    return [("Linux: start to first request, launcher vs Chromium started directly (median ms)",
             f"{launcher_ms:.0f} vs {direct_ms:.0f}", "", f"ratio {launcher_ms / direct_ms:.3f}; fastest "
             f"{min(times['launcher']):.0f} vs {min(times['direct']):.0f}; {HANDOFF_ROUNDS} alternating warm runs "
             "of Debian's chromium on Xvfb, as an unprivileged user, the browser ended after each")]


def _handoff_times(launcher: Path, chromium: str, tmp: Path):
    """Each command's times in milliseconds, by name, from runs in `tmp`;
    None when a first run saw no request."""
    display = Display("1280x800")
    server = Server(_FirstRequest)
    try:
        user = pwd.getpwnam("nobody") if os.geteuid() == 0 else pwd.getpwuid(os.getuid())
        as_user = [shutil.which("setpriv"), f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                   "--clear-groups"] if os.geteuid() == 0 else []
        app = tmp / "app"
        app.mkdir()
        shutil.copy(launcher, app / "launcher")
        url = server.address
        query = identity(launcher.parent)["LAUNCHER_QUERY"]  # the build beside the launcher
        (app / "server_address.txt").write_text(url + "\n")
        home = tmp / "home"
        home.mkdir()
        os.chown(home, user.pw_uid, user.pw_gid)
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": str(home), "TMPDIR": str(home),
               "DISPLAY": display.name, "LANG": "C.UTF-8"}
        commands = {"launcher": [*as_user, str(app / "launcher")],
                    "direct": [*as_user, chromium, f"--app={url}/?{query}"]}

        def run(command):
            _FirstRequest.seen = threading.Event()
            start = time.perf_counter()
            subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
            took = (_FirstRequest.seen.time - start) * 1000 if _FirstRequest.seen.wait(30) else float("nan")
            end_processes([process for process in descendants() if process.pid not in display.pids()],
                          signals=(signal.SIGKILL,))
            return took

        first = [run(command) for command in commands.values()]  # unmeasured: profile, caches
        if any(math.isnan(took) for took in first):
            return None
        times = {name: [] for name in commands}
        for _ in range(HANDOFF_ROUNDS):
            for name, command in commands.items():
                times[name].append(run(command))
    finally:
        server.close()
        end_processes([process for process in descendants() if process.pid not in display.pids()],
                      signals=(signal.SIGKILL,))
        display.close()
    return times


def linux_size(shipped: Path):
    """The shipped launcher, stripped, and whether it is static as it must be."""
    size = shipped.stat().st_size
    faults = static_binary.faults(shipped.read_bytes())
    return [("Linux launcher size (stripped release)", f"{size:,} bytes ({size / 1024:.1f} KiB)",
             "at most 57,344 bytes", "; ".join(faults) or "static-pie with musl: no program interpreter, no "
             "needed library, nothing of libstdc++'s library; starts on any x86-64 Linux")]


def linux_arm64_size(shipped: Path):
    """The shipped aarch64 launcher, stripped, and whether it is static and
    aligned as it must be."""
    size = shipped.stat().st_size
    faults = static_binary.faults(shipped.read_bytes(), "launcher-linux-arm64.tar.gz")
    return [("aarch64 Linux launcher size (stripped release)", f"{size:,} bytes ({size / 1024:.1f} KiB)",
             "at most 73,728 bytes", "; ".join(faults) or "the same static-pie for aarch64, each LOAD segment "
             "aligned to 64 KiB without padding the file: starts on any aarch64 Linux, with 4, 16 or 64 KiB "
             "pages")]
