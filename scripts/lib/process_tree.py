"""The processes a test or benchmark started, found and ended even when they
leave their parent: Chromium starts its helpers in sessions of their own, and
the launcher ends before the browser it started.
"""

import ctypes
import os
import signal
import time
from pathlib import Path

PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    """Orphans of this process's descendants are reparented here, not to init,
    so that descendants() still finds them and they can be reaped."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def descendants(root=None):
    """Every process below `root` (this process by default)."""
    tree = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        tree.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [root or os.getpid()]
    while todo:
        for child in tree.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def end_processes(pids, grace=3.0, signals=(signal.SIGTERM, signal.SIGKILL)):
    """Sends each signal in turn to what is left, waiting up to `grace`
    seconds after each; reaps each process."""
    for sig in signals:
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + grace
        while pids and time.monotonic() < deadline:
            pids = [pid for pid in pids if not reaped(pid)]
            time.sleep(0.05)
        if not pids:
            return


def reaped(pid):
    """Whether `pid` is gone, reaping it if it was ours."""
    try:
        done, _ = os.waitpid(pid, os.WNOHANG)
        return done == pid
    except ChildProcessError:  # not our child: gone once /proc has no entry, or a zombie
        try:
            stat = Path(f"/proc/{pid}/stat").read_text()
        except OSError:
            return True
        return stat[stat.rindex(")") + 2:].startswith("Z")
