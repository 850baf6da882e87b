"""The processes a test starts: waiting on them, finding them when they have
left their parent, ending them, and ending the suite's own on SIGTERM."""

import ctypes
import os
import signal
import subprocess
import time

import psutil

QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wait_for(what, timeout, failure=None, step=0.05):
    """Polls `what` until it gives something true, and returns that; fails
    after `timeout` s, saying `failure` or what `what` is."""
    deadline = time.monotonic() + timeout
    while True:
        value = what()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(failure or f"timed out after {timeout} s waiting for {what.__doc__ or what}")
        time.sleep(step)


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


def interrupt_on_sigterm():
    """SIGTERM (a CTest time-out) unwinds like Ctrl-C: through the callers'
    finally blocks and the exit handlers, which a plain exit skips."""
    if signal.getsignal(signal.SIGTERM) is signal.SIG_DFL:
        signal.signal(signal.SIGTERM, _interrupt)


def _interrupt(signum, frame):
    raise KeyboardInterrupt(f"signal {signum}")
