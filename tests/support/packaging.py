"""Running the package command as an operator does, in copies of the tree."""

import contextlib
import os
import shutil
import signal
import subprocess
from dataclasses import dataclass
from pathlib import Path


@dataclass(frozen=True)
class Checkout:
    """The checkout a suite tests (run_suite's configuration), and copies."""
    source: Path


def copy_tree(source: Path, destination: Path, build=False) -> Path:
    """A checkout-like copy of `source`: fresh, or with the build folder it had."""
    ignored = [".git", "dist", "__pycache__"] + ([] if build else ["build"])
    shutil.copytree(source, destination, symlinks=True, ignore=shutil.ignore_patterns(*ignored))
    return destination


@contextlib.contextmanager
def packaging(tree: Path, *args, env=None, cwd=None):
    """scripts/package running in a process group of its own, which is ended
    on the way out whatever happens, with the compilers it may have left."""
    process = subprocess.Popen(["bash", str(tree / "scripts" / "package"), *args], cwd=cwd or tree, text=True,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
                               env=dict(os.environ, **(env or {})))
    try:
        yield process
    finally:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGKILL)
        process.communicate()


def finish(process: subprocess.Popen) -> subprocess.CompletedProcess:
    stdout, stderr = process.communicate(timeout=900)
    return subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr)


def package(tree: Path, *args, env=None, cwd=None) -> subprocess.CompletedProcess:
    with packaging(tree, *args, env=env, cwd=cwd) as process:
        return finish(process)
