"""Temporary folders that tests work in, each removed with all in it by the
clean-ups of what made it: those of its class, of its test, of the module,
or the end of a with block. Clean-ups run when a set-up fails half-way too,
so a folder made before the failure goes with it."""

import contextlib
import shutil
import tempfile
import unittest
from collections.abc import Iterator
from pathlib import Path


def new_folder(name: str, within: Path | None = None) -> Path:
    """A new folder launcher-NAME-*, in the system's temporary folder or
    in `within`; whoever asks for it removes it."""
    return Path(tempfile.mkdtemp(prefix=f"launcher-{name}-", dir=within))


def class_folder(case: type[unittest.TestCase], name: str, within: Path | None = None) -> Path:
    """A new folder for the class `case`, removed once the class is done,
    or its set-up has failed half-way."""
    folder = new_folder(name, within)
    case.addClassCleanup(shutil.rmtree, folder, ignore_errors=True)
    return folder


def test_folder(case: unittest.TestCase, name: str, within: Path | None = None) -> Path:
    """A new folder for the running test of `case`, removed once the test
    is done, or its setUp has failed half-way."""
    folder = new_folder(name, within)
    case.addCleanup(shutil.rmtree, folder, ignore_errors=True)
    return folder


def module_folder(name: str) -> Path:
    """A new folder that outlives the class that made it, for what a whole
    suite shares; removed with the module's clean-ups."""
    folder = new_folder(name)
    unittest.addModuleCleanup(shutil.rmtree, folder, ignore_errors=True)
    return folder


@contextlib.contextmanager
def scratch_folder(name: str, within: Path | None = None) -> Iterator[Path]:
    """A new folder for the with block, removed on the way out, however it ends."""
    folder = new_folder(name, within)
    try:
        yield folder
    finally:
        shutil.rmtree(folder, ignore_errors=True)
