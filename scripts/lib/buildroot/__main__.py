"""The build root's entry points for the scripts.

Usage: python3 -m buildroot COMMAND [ARGUMENT]...


  ensure [--fresh] [--no-file-note]
                             the lock's root there and whole; a note if its
                             versions, or its root file (unless
                             --no-file-note), differ from the lock's
  write-lock                 the root's versions, moment and sha256 into the lock
  export FILE [--fresh]      the lock's root there and whole, then written as a
                             file; prints its sha256
  import FILE [--release BUILDINFO]
                             that file as the root, if the lock names its
                             sha256, or the release's build record does
  run ARG...                 ARG... inside the lock's root, as the caller
  folder                     where the lock's root is
  suite-root SUITE PACKAGE...  a plain root of SUITE, made from the mirror
  system ROOT CHECKOUT [--at DIR] [--share DIR]... [--env KEY=VALUE]... [--read-only] -- ARG...
                             ARG... as root in ROOT entered as a whole system,
                             CHECKOUT at DIR (default /src), each shared folder
                             at its own path; with --read-only nothing of
                             ROOT itself can be written
  buildinfo OUT PRODUCT VERSION [--signer CERT.pem] [--icon FILE.png] FILE...
                             the build record beside the archives: whether the
                             exe was signed, by CERT.pem's first certificate,
                             and with which icon
"""

import subprocess
import sys
from pathlib import Path

from . import buildinfo, filesha, inside, lock as locks, root as roots, rootfile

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


def note_file(lock, sha: str, drift: bool) -> None:
    """Says, when the root is not the root file the lock names, what that
    means: which file remakes what is built in it."""
    if not lock.root_sha256 or sha == lock.root_sha256:
        return
    decided = ("Its pinned versions are the lock's, and they decide the archives' bytes; the file" if not drift
               else "The file")
    print(f"note: the build root is not the root file toolchain.lock names: this root's file has sha256 {sha}, "
          f"the lock's {lock.root_sha256}. {decided} matters for remaking a release exactly: keep this root's "
          "file with what it builds ('scripts/build-root --export FILE').", file=sys.stderr)


def root_file(root: Path) -> str:
    """The sha256 of the root's file (taken once per root)."""
    return filesha.sha256(root, CHECKOUT)


def export_target(out: Path) -> Path:
    """`out` if a root file may be written there; otherwise the run ends
    before any root is made."""
    if out.is_dir():
        raise SystemExit(f"cannot export the build root to {out}: it is a folder (name a file in it, such as "
                         f"{out / 'root.tar.gz'})")
    if not out.parent.is_dir():
        raise SystemExit(f"cannot export the build root to {out}: there is no folder {out.parent} (make it, or "
                         "name a file in a folder that is there)")
    return out


def import_source(file: Path) -> Path:
    if file.is_dir():
        raise SystemExit(f"cannot import {file}: it is a folder, not a root file ('scripts/build-root --export "
                         "FILE' writes one)")
    if not file.is_file():
        raise SystemExit(f"cannot import {file}: there is no such file")
    return file


def import_root(lock, file: Path, release: Path | None = None) -> None:
    """Makes `file` the build root if its sha256 is the one the lock names, or
    the one `release` (a release's build record) names; refuses any other."""
    import_source(file)
    release_sha = ""
    if release:
        suite, release_sha = buildinfo.root_file(release)
        if suite != lock.suite:
            raise SystemExit(f"{release} is a release built in a {suite or 'unnamed'} root; toolchain.lock's "
                             f"root is {lock.suite}: the build root is as it was")
    if not lock.root_sha256 and not release:
        raise SystemExit(f"toolchain.lock names no root file (root-sha256), so {file} can only be a release's: "
                         "'scripts/build-root --import FILE --release ITS.buildinfo'; the build root is as it was")
    found = rootfile.sha256(file)
    if found not in (lock.root_sha256, release_sha):
        lock_named = f"the lock's is {lock.root_sha256}" if lock.root_sha256 else "the lock names none"
        if release:
            raise SystemExit(f"{file} is neither the root file toolchain.lock names nor {release}'s: its sha256 is "
                             f"{found}, {lock_named}, the release's is {release_sha}; the build root is as it was "
                             "(import the file with one of those)")
        raise SystemExit(f"{file} is not the root file toolchain.lock names: its sha256 is {found}, {lock_named}; "
                         "the build root is as it was (a release's own root file is imported with its record: "
                         "--import FILE --release ITS.buildinfo)")
    root = roots.folder(lock.suite)
    with roots.turn():
        fresh = roots.temporary_beside(root)
        if roots.privileged([sys.executable, "-m", "buildroot", "unpack", file, fresh]).returncode != 0:
            roots.privileged(["rm", "-rf", "--", fresh])
            raise SystemExit(f"could not unpack {file}; the build root is as it was")
        # The file's sha256 is this root's: kept now, not taken again.
        roots.mark(fresh, f"Origin: file sha256 {found}\n{filesha.SHA}: {found}\n"
                          f"{filesha.TREE}: {rootfile.tree(fresh)}\n")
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
    locks.rewrite(lock.path, versions, made, root_file(root))


class UsageError(Exception):
    pass


# Each command's arguments: how many at least and at most (None: any).
ARITY = {"enter": (3, None), "system": (3, None), "unpack": (2, 2), "suite-root": (1, None), "folder": (0, 0),
         "ensure": (0, 2), "run": (1, None), "export": (1, 2), "import": (1, 3), "write-lock": (0, 0),
         "buildinfo": (3, None)}


def options(args: list[str], names: tuple[str, ...], flags: tuple[str, ...] = ()) -> tuple[dict, list[str]]:
    """`names` (each with a value) and `flags` from args, and the rest."""
    found, rest = {}, []
    while args:
        if args[0] in names:
            if len(args) < 2:
                raise UsageError(f"{args[0]} needs a value")
            found[args[0]], args = args[1], args[2:]
            continue
        if args[0] in flags:
            found[args[0]] = True
        elif args[0].startswith("--"):
            raise UsageError(f"unknown option {args[0]}")
        else:
            rest.append(args[0])
        args = args[1:]
    return found, rest


USAGE = "Usage: python3 -m buildroot COMMAND [ARGUMENT]..."


def main(args: list[str]) -> int:
    if args[:1] in (["-h"], ["--help"]):
        print(__doc__.strip())
        return 0
    if not args:
        raise UsageError("which command? (" + ", ".join(sorted(ARITY)) + ")")
    command, args = args[0], args[1:]
    if command not in ARITY:
        raise UsageError(f"unknown command {command} (the commands: {', '.join(sorted(ARITY))})")
    least, most = ARITY[command]
    if len(args) < least or (most is not None and len(args) > most):
        wanted = (f"at least {least}" if most is None else f"{least}" if most == least else f"{least} to {most}")
        raise UsageError(f"{command} takes {wanted} argument{'s' * (most != 1)}, not {len(args)}")
    if command in ("enter", "system"):
        try:
            root, checkout, argv, environment, settings = inside.parse(args)
        except (IndexError, ValueError) as error:
            said = f" ({error})" if isinstance(error, ValueError) else ""
            raise UsageError(f"{command} takes ROOT CHECKOUT [OPTION]... -- ARG...{said}")
        if command == "enter":  # internal: inside a mount namespace of our own
            inside.enter(root, checkout, argv, environment, **settings)
        status = subprocess.run(inside.command(root, checkout, argv, False, environment, system=True,
                                               **settings)).returncode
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
    elif command in ("ensure", "export"):
        given, rest = options(args, (), ("--fresh", "--no-file-note"))
        if len(rest) != (command == "export"):
            raise UsageError(f"{command} takes {'FILE ' if command == 'export' else ''}[--fresh]")
        out = export_target(Path(rest[0]).absolute()) if rest else None
        roots.ensure_locked(lock, fresh="--fresh" in given)
        note_drift(lock, root)
        if out:
            sha = filesha.export(root, CHECKOUT, out)
        elif "--no-file-note" not in given:
            sha = root_file(root)
        if out or "--no-file-note" not in given:
            note_file(lock, sha, bool(roots.drift(lock, root)))
        if out:
            print(sha)
    elif command == "run":
        return inside.run(root, CHECKOUT, args).returncode
    elif command == "import":
        given, rest = options(args, ("--release",))
        if len(rest) != 1:
            raise UsageError("import takes FILE [--release BUILDINFO]")
        release = Path(given["--release"]) if "--release" in given else None
        import_root(lock, Path(rest[0]).absolute(), release)
        note_drift(lock, root)
        note_file(lock, root_file(root), bool(roots.drift(lock, root)))
    elif command == "write-lock":
        write_lock(lock, root)
    elif command == "buildinfo":
        given, files = options(args[3:], ("--signer", "--icon"))
        buildinfo.write(lock, root, Path(args[0]), (args[1], args[2]), CHECKOUT, [Path(name) for name in files],
                        root_file=root_file(root), chain=given.get("--signer") and Path(given["--signer"]),
                        icon=given.get("--icon") and Path(given["--icon"]))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except UsageError as error:
        print(f"python3 -m buildroot: {error}\n{USAGE}\nTry 'python3 -m buildroot --help'.", file=sys.stderr)
        sys.exit(2)
    except (locks.LockError, buildinfo.BuildinfoError) as error:
        sys.exit(f"{error}")
    except OSError as error:
        sys.exit(f"{error.filename or 'the build root'}: {error.strerror or error}")
    except subprocess.CalledProcessError as error:
        sys.exit(f"{' '.join(map(str, error.cmd))} failed (exit status {error.returncode})")
    except KeyboardInterrupt:
        sys.exit(130)
