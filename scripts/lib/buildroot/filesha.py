"""Which root file a build root is: the sha256 of its export, which names the
root in every build record, taken once per root and kept in its marker,
since an export takes a minute and every package run needs it.

A kept sha256 is believed only while the root is the tree it was taken of:
beside it the marker keeps rootfile.tree's fingerprint of every entry the
file would hold, and each use takes the fingerprint again (a tenth of a
second) and takes the sha256 afresh, by a new export, when they differ. A
root made or imported anew comes with a marker of its own, so nothing kept
outlives the tree; an imported root is given its file's sha256 as it is
unpacked (the export of an unpacked root is that file again). The marker is
not in the root file, so keeping the sha256 there does not change it.
"""

import hashlib
import os
import subprocess
import sys
import tempfile
from pathlib import Path

from . import inside, root as roots, rootfile

SHA = "Root-File-Sha256"
TREE = "Root-File-Tree"
CHUNK = 1 << 20


def kept(root: Path) -> str:
    """The root file's sha256 kept in the root's marker, if the root is still
    the tree it was taken of; "" otherwise."""
    sha = roots.marker_field(root, SHA)
    return sha if sha and roots.marker_field(root, TREE) == rootfile.tree(root) else ""


def keep(root: Path, sha: str, tree: str) -> None:
    roots.remark(root, {SHA: sha, TREE: tree})


def sha256(root: Path, checkout: Path) -> str:
    """The sha256 of the root's file: the kept one, or taken now (and kept)."""
    if sha := kept(root):
        return sha
    with roots.turn():  # one run takes it; another waits and finds it kept
        if sha := kept(root):
            return sha
        print(f"taking the sha256 of the build root's file (once per root; about a minute): {root}",
              file=sys.stderr)
        return export(root, checkout, None)


def export(root: Path, checkout: Path, out: Path | None) -> str:
    """Writes the root file to `out` (None: nowhere) and returns its sha256,
    which is kept if the root did not change meanwhile. The file is written
    beside `out` and renamed into place only when whole, so that a failed
    export leaves no file, nor a part of one."""
    before = rootfile.tree(root)
    # As root inside the root, by the root's own Python: it reads every file.
    argv = inside.command(root, checkout, ["python3", "-m", "buildroot.rootfile"], user_namespace=False,
                          environment={"PYTHONPATH": f"{roots.SOURCE}/scripts/lib"})
    digest = hashlib.sha256()
    partial = sink = None
    try:
        if out is not None:
            descriptor, name = tempfile.mkstemp(dir=out.parent, prefix=f".{out.name}.", suffix=".partial")
            partial, sink = Path(name), os.fdopen(descriptor, "wb")
            umask = os.umask(0)
            os.umask(umask)
            os.fchmod(descriptor, 0o666 & ~umask)  # as a file opened plainly would be
        with subprocess.Popen(roots.as_root(argv), stdout=subprocess.PIPE) as writer:
            while chunk := writer.stdout.read(CHUNK):
                digest.update(chunk)
                if sink:
                    sink.write(chunk)
        if writer.returncode != 0:
            raise SystemExit(f"could not write the root file of {root} (see the output above)"
                             + (f"; {out} is as it was" if out else ""))
        if sink:
            sink.close()
            os.replace(partial, out)
            partial = None
    finally:
        if sink and not sink.closed:
            sink.close()
        if partial:
            partial.unlink(missing_ok=True)
    sha = digest.hexdigest()
    if rootfile.tree(root) == before:
        if (was := kept(root)) and was != sha:
            print(f"note: the root file's sha256 kept in {root} was {was}; the export says {sha}, which is kept now",
                  file=sys.stderr)
        keep(root, sha, before)
    return sha
