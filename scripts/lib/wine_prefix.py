"""Starting a throwaway Wine prefix's persistent server, and ending every
process that runs in that prefix again, whatever way the caller leaves.

Used by the end-to-end suite and the benchmarks.
"""

import atexit
import os
import signal
import subprocess
import time
from pathlib import Path

QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_running: dict[str, dict] = {}  # prefix -> environment, for the servers still up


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
    deadline = time.monotonic() + 10
    while processes_in(prefix) and time.monotonic() < deadline:
        time.sleep(0.1)
    # Last resort, for whatever the server did not take down with it.
    for pid in processes_in(prefix):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def processes_in(prefix: str) -> list[int]:
    """The processes started for the prefix: those with it in their environment."""
    mark = f"WINEPREFIX={prefix}".encode()
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) == os.getpid():
            continue
        try:
            if mark in (entry / "environ").read_bytes().split(b"\0"):
                found.append(int(entry.name))
        except OSError:  # gone, or not ours to read
            pass
    return found


def _interrupt(signum, frame):
    # Unwinds through the callers' finally blocks and then the exit handler.
    raise KeyboardInterrupt(f"signal {signum}")


@atexit.register
def _end_all() -> None:
    for env in list(_running.values()):
        end_prefix(env)
