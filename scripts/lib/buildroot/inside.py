"""Running a command inside a root: how the project enters one, but for the
systems suite's empty root, which tests/systems/systems_e2e.py enters with
chroot, for the reasons it gives there.
The build root is entered for every build and packing step, as the
caller's own user, with a checkout at /src, a fresh /tmp and a clean
environment; scripts/in-debian enters a root of another release as root, as
a whole system (its own /proc, /sys and /run, the host's resolver), with its
copy of the checkout elsewhere and the roots' folder shared; the systems
suite enters a Debian root as that whole system, read-only, with a test's
folder in its /tmp.

It runs under `unshare --mount`: the bind mounts exist only in that
namespace and vanish with it, even when a build is killed, and a user who
is not root enters with --map-root-user, no sudo needed. systemd-nspawn
would need systemd running, which containers and many CI machines lack. The
root becomes / by pivot_root, not chroot, and the host is let go: the
kernel refuses a chrooted process new user namespaces, which Chromium's
sandbox makes.
"""

import ctypes
import os
import shutil
import subprocess
import sys
from pathlib import Path

from .root import SOURCE

PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
# pivot_root(2) has no C library wrapper: its number on x86-64, the one
# architecture roots are made for.
SYS_PIVOT_ROOT = 155
MNT_DETACH = 2
FLAGS = {"--system": "system", "--read-only": "read_only"}  # the options that take no value


def command(root: Path, checkout: Path, argv: list[str], user_namespace: bool = True,
            environment: dict[str, str] | None = None, *, system: bool = False, at: str = SOURCE,
            shared: tuple[Path, ...] = (), read_only: bool = False) -> list[str]:
    """The command line that runs argv inside the root, with `environment`
    added to the clean one. Without `user_namespace` it must be run as root
    (as the root file's writer, which reads every file). With `system` the
    root is entered as a whole system (as root: a fresh /proc needs it);
    the checkout appears at `at` (a folder of the root, or of its /tmp),
    and each folder of `shared` at its own path. With `read_only` nothing
    is written to the root itself, only to what is mounted on it."""
    userns = ["--map-root-user"] if user_namespace and os.getuid() != 0 else []
    options = [part for key, value in (environment or {}).items() for part in ("--env", f"{key}={value}")]
    options += ["--system"] if system else []
    options += ["--read-only"] if read_only else []
    options += ["--at", at] if at != SOURCE else []
    options += [part for folder in shared for part in ("--share", str(folder))]
    return ["unshare", *userns, "--mount", "--fork", "--", sys.executable, "-m", "buildroot", "enter",
            str(root), str(checkout), *options, "--", *argv]


def parse(args: list[str]) -> tuple[Path, Path, list[str], dict[str, str], dict]:
    """The root, checkout, argv, environment and further options of a line
    that `command` made, from the entry point's arguments after its name."""
    root, checkout, args = Path(args[0]), Path(args[1]), args[2:]
    environment, options = {}, {}
    while args[0] != "--":
        if args[0] == "--env":
            key, value = args[1].split("=", 1)
            environment[key] = value
        elif args[0] == "--share":
            options["shared"] = (*options.get("shared", ()), Path(args[1]))
        elif args[0] == "--at":
            options["at"] = args[1]
        elif args[0] in FLAGS:
            options[FLAGS[args[0]]] = True
            args = args[1:]
            continue
        else:
            raise ValueError(f"unknown option {args[0]}")
        args = args[2:]
    return root, checkout, args[1:], environment, options


def run(root: Path, checkout: Path, argv: list[str], **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run(command(root, checkout, argv), **kwargs)


def enter(root: Path, checkout: Path, argv: list[str], environment: dict[str, str], *, system: bool = False,
          at: str = SOURCE, shared: tuple[Path, ...] = (), read_only: bool = False) -> None:
    """In a mount namespace of our own already: mounts what the command
    needs, makes the root / and becomes argv there. Never returns."""

    def mount(*args):
        subprocess.run(["mount", *map(str, args)], check=True)

    mount("--make-rprivate", "/")
    # pivot_root takes only a mount point for the new /; all below is
    # mounted on this one, or the pivot would leave it behind.
    mount("--bind", root, root)
    if read_only:
        # Only this mount of it: what is mounted below stays writable.
        mount("-o", "remount,bind,ro", root)
    mount("--rbind", "/dev", root / "dev")
    if system:
        mount("-t", "proc", "proc", root / "proc")
        mount("--rbind", "/sys", root / "sys")
        mount("-t", "tmpfs", "tmpfs", root / "run")
        (root / "run" / "lock").mkdir()
        if read_only:
            mount("--bind", "/etc/resolv.conf", root / "etc" / "resolv.conf")
        else:
            shutil.copyfile("/etc/resolv.conf", root / "etc" / "resolv.conf")
    else:
        # A fresh one needs a PID namespace of our own, which the
        # caller's user does not get: the host's.
        mount("--rbind", "/proc", root / "proc")
    mount("-t", "tmpfs", "tmpfs", root / "tmp")
    for folder, place in [(checkout, at), *((folder, str(folder)) for folder in shared)]:
        target = Path(f"{root}{place}")
        target.mkdir(parents=True, exist_ok=True)
        mount("--bind", folder, target)
    # The old / is stacked on the new one by pivot_root(".", ".") and
    # detached at once: no folder for it is left in the root.
    os.chdir(root)
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.syscall(SYS_PIVOT_ROOT, b".", b".") != 0 or libc.umount2(b".", MNT_DETACH) != 0:
        raise SystemExit(f"cannot enter the root {root}: {os.strerror(ctypes.get_errno())}")
    os.chdir(at)
    env = {"PATH": PATH, "HOME": "/tmp", "LANG": "C.UTF-8", **environment}
    try:
        os.execvpe(argv[0], argv, env)
    except OSError as error:
        raise SystemExit(f"cannot run {argv[0]} in {root}: {error.strerror}")
