"""What the build root's suites share: a lock to start from, the scripts
run in a copy of the tree, the machine's root exported once, the build
record's fields, and a case class on the machine's build root."""

import os
import re
import subprocess
import unittest
from pathlib import Path

from buildroot import lock as locks, root as roots, rootfile
from support.packaging import Checkout
from support.scratch import class_folder, module_folder
from support.suite import run_suite

ADDRESS = "https://gra.example"
LOCK = """\
suite bookworm
# a comment that stays
snapshot 20261201T000000Z
root-sha256 {sha}
also g++ make
python3.11=3.11.2-6+deb12u9  writes the archives
libstdc++-12-dev=12.2.0-14+deb12u1  the static C++ runtime
zlib1g=1:1.2.13.dfsg-1+deb12u1  compresses them
"""


def run(tree: Path, script: str, *args, **env) -> subprocess.CompletedProcess:
    return subprocess.run(["bash", str(tree / "scripts" / script), *args], capture_output=True, text=True,
                          env=dict(os.environ, **env), timeout=1200)


def pin(tree: Path, versions: dict[str, str], **settings) -> None:
    """Sets the tree's lock to `versions` (and the snapshot moment or root sha256)."""
    locks.rewrite(tree / "toolchain.lock", versions, settings.get("snapshot"), settings.get("root_sha256"))


def real_root_file(source: Path) -> tuple[Path, str, str]:
    """The machine's build root exported, once for the suite: the file, its
    sha256 and what the export printed."""
    if not hasattr(real_root_file, "made"):
        folder = module_folder("root-file")
        file = folder / "root.tar.gz"
        export = run(source, "build-root", "--export", str(file))
        if export.returncode != 0:
            raise AssertionError(f"export failed:\n{export.stdout}\n{export.stderr}")
        real_root_file.made = file, rootfile.sha256(file), export.stdout
    return real_root_file.made


def field(buildinfo: Path, name: str) -> str:
    """A field of the build record, its continuation lines unindented."""
    found = re.search(rf"^{name}:(.*(?:\n .*)*)", buildinfo.read_text(), re.M)
    return found[1].replace("\n ", "\n").strip() if found else ""


class RealRoot(unittest.TestCase):
    """The machine's build root, which scripts/build-root makes."""

    config: Checkout  # the command line's, set by run_suite

    @classmethod
    def setUpClass(cls):
        cls.tmp = class_folder(cls, "root")
        cls.lock = locks.read(cls.config.source / "toolchain.lock")
        cls.real = roots.folder(cls.lock.suite)
        if not (cls.real / roots.MARKER).exists():
            raise unittest.SkipTest(f"no build root in {cls.real}: scripts/build-root makes it")


def main() -> None:
    run_suite(Checkout, source=".")
