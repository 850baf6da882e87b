"""Temporary folders that a suite's class works in."""

import shutil
import tempfile
import unittest
from pathlib import Path


def class_folder(case: type[unittest.TestCase], name: str) -> Path:
    """A new folder launcher-NAME-* for the class `case`, removed with all in
    it once the class is done, or its set-up has failed half-way."""
    folder = Path(tempfile.mkdtemp(prefix=f"launcher-{name}-"))
    case.addClassCleanup(shutil.rmtree, folder, ignore_errors=True)
    return folder
