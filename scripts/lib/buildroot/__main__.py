"""The build root's entry points for the scripts (python3 -m buildroot ...):

  ensure [--fresh]           the lock's root there and whole; a note if its
                             versions differ from the lock
  write-lock                 the root's versions, moment and sha256 into the lock
  export FILE                the root as a file; prints its sha256
  import FILE                that file, if the lock names its sha256, as the root
  run ARG...                 ARG... inside the lock's root, as the caller
  folder                     where the lock's root is
  suite-root SUITE PACKAGE...  a plain root of SUITE, made from the mirror
  system ROOT CHECKOUT [--at DIR] [--share DIR]... [--env KEY=VALUE]... [--read-only] -- ARG...
                             ARG... as root in ROOT entered as a whole system,
                             CHECKOUT at DIR (default /src), each shared folder
                             at its own path; with --read-only nothing of
                             ROOT itself can be written
  buildinfo OUT PRODUCT VERSION FILE...  the build record beside the archives
"""

import subprocess
import sys
import tempfile
from pathlib import Path

from . import buildinfo, inside, lock as locks, root as roots, rootfile

CHECKOUT = Path(__file__).resolve().parents[3]
LOCK = CHECKOUT / "toolchain.lock"


def note_drift(lock, root: Path) -> None:
    """Says, in one paragraph, that the root is not the lock's and how to get
    the lock's; the build goes on."""
    lines = roots.drift(lock, root)
    if not lines:
        return
    ways = []
    if lock.root_sha256:
        ways.append(f"import the release's root file (sha256 {lock.root_sha256}) with "
                    "'scripts/build-root --import FILE'")
    if roots.SNAPSHOT and lock.snapshot:
        ways.append(f"run 'scripts/build-root --fresh' where Debian's snapshot archive ({roots.SNAPSHOT}) "
                    "can be reached")
    print("note: the build root's toolchain is not the one toolchain.lock names:",
          *(f"  {line}" for line in lines),
          "The archives may therefore differ from those built with the lock's toolchain.",
          f"For that toolchain exactly, {', or '.join(ways)}." if ways else "", sep="\n", file=sys.stderr)


def export(root: Path, out: Path) -> str:
    """Writes the root file (as root: it reads every file) and returns its sha256."""
    argv = inside.command(root, CHECKOUT, ["python3", "-m", "buildroot.rootfile"], user_namespace=False,
                          environment={"PYTHONPATH": f"{roots.SOURCE}/scripts/lib"})
    with open(out, "wb") as file:
        if roots.privileged(argv, stdout=file).returncode != 0:
            raise SystemExit("could not write the root file")
    return rootfile.sha256(out)


def import_root(lock, file: Path) -> None:
    found = rootfile.sha256(file)
    if not lock.root_sha256:
        raise SystemExit("toolchain.lock names no root file (root-sha256); the build root is as it was")
    if found != lock.root_sha256:
        raise SystemExit(f"{file} is not the root file toolchain.lock names: its sha256 is {found}, the lock's is "
                         f"{lock.root_sha256}; the build root is as it was")
    root = roots.folder(lock.suite)
    with roots.turn():
        fresh = roots.temporary_beside(root)
        if roots.privileged([sys.executable, "-m", "buildroot", "unpack", file, fresh]).returncode != 0:
            roots.privileged(["rm", "-rf", "--", fresh])
            raise SystemExit(f"could not unpack {file}; the build root is as it was")
        roots.mark(fresh, f"Origin: file sha256 {found}\n")
        roots.replace(fresh, root)


def write_lock(lock, root: Path) -> None:
    # A pin left at its old version beside the new root file's sha256 would
    # name a root that never existed: refuse before the minute of export.
    versions = roots.versions(root, list(lock.pins))
    if lacking := [name for name in lock.pins if name not in versions]:
        raise locks.LockError(f"the build root in {root} has not installed what {lock.path.name} pins: "
                              f"{', '.join(lacking)}; {lock.path.name} is as it was (to make the root afresh "
                              "and move the lock on: 'scripts/build-root --fresh --write-lock')")
    made = roots.marker_field(root, "Made") if roots.marker_field(root, "Origin").startswith("mirror") else None
    with tempfile.TemporaryDirectory() as scratch:
        sha = export(root, Path(scratch) / "root.tar.gz")
    locks.rewrite(lock.path, versions, made, sha)


def main(args: list[str]) -> int:
    command, args = args[0], args[1:]
    if command == "enter":  # internal: inside a mount namespace of our own
        root, checkout, argv, environment, options = inside.parse(args)
        inside.enter(root, checkout, argv, environment, **options)
    if command == "system":
        root, checkout, argv, environment, options = inside.parse(args)
        status = subprocess.run(inside.command(root, checkout, argv, False, environment, system=True,
                                               **options)).returncode
        return 128 - status if status < 0 else status  # as a shell tells a signal
    if command == "unpack":  # internal: as root
        rootfile.unpack(Path(args[0]), Path(args[1]))
        return 0
    if command == "suite-root":
        print(roots.ensure(args[0], roots.folder(args[0]), args[1:]))
        return 0
    lock = locks.read(LOCK)
    root = roots.folder(lock.suite)
    if command == "folder":
        print(root)
    elif command == "ensure":
        roots.ensure_locked(lock, fresh="--fresh" in args)
        note_drift(lock, root)
    elif command == "run":
        return inside.run(root, CHECKOUT, args).returncode
    elif command == "export":
        print(export(root, Path(args[0])))
    elif command == "import":
        import_root(lock, Path(args[0]))
        note_drift(lock, root)
    elif command == "write-lock":
        write_lock(lock, root)
    elif command == "buildinfo":
        buildinfo.write(lock, root, Path(args[0]), (args[1], args[2]), CHECKOUT, [Path(name) for name in args[3:]])
    else:
        raise SystemExit(f"unknown command {command}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except locks.LockError as error:
        sys.exit(f"{error}")
