"""Running a command inside a root, as the caller's own user, with a checkout
at /src, a fresh /tmp and a clean environment.

It runs under `unshare --mount` with a chroot: the bind mounts exist only in
that namespace and vanish with it, even when a build is killed, and a user
who is not root enters with --map-root-user, no sudo needed. systemd-nspawn
would need systemd running, which containers and many CI machines lack.
"""

import os
import subprocess
import sys
from pathlib import Path

from .root import SOURCE

PATH = "/usr/sbin:/usr/bin:/sbin:/bin"


def command(root: Path, checkout: Path, argv: list[str], user_namespace: bool = True,
            environment: dict[str, str] | None = None) -> list[str]:
    """The command line that runs argv inside the root, with `environment`
    added to the clean one. Without `user_namespace` it must be run as root
    (as the root file's writer, which reads every file)."""
    userns = ["--map-root-user"] if user_namespace and os.getuid() != 0 else []
    settings = [part for key, value in (environment or {}).items() for part in ("--env", f"{key}={value}")]
    return ["unshare", *userns, "--mount", "--fork", "--", sys.executable, "-m", "buildroot", "enter",
            str(root), str(checkout), *settings, "--", *argv]


def run(root: Path, checkout: Path, argv: list[str], **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run(command(root, checkout, argv), **kwargs)


def enter(root: Path, checkout: Path, argv: list[str], environment: dict[str, str]) -> None:
    """In a mount namespace of our own already: mounts what a build needs
    and becomes argv inside the root. Never returns."""

    def mount(*args):
        subprocess.run(["mount", *map(str, args)], check=True)

    mount("--make-rprivate", "/")
    mount("--rbind", "/dev", root / "dev")
    mount("--rbind", "/proc", root / "proc")
    mount("-t", "tmpfs", "tmpfs", root / "tmp")
    mount("--bind", checkout, f"{root}{SOURCE}")
    os.chroot(root)
    os.chdir(SOURCE)
    env = {"PATH": PATH, "HOME": "/tmp", "LANG": "C.UTF-8", **environment}
    try:
        os.execvpe(argv[0], argv, env)
    except OSError as error:
        raise SystemExit(f"cannot run {argv[0]} in the build root: {error.strerror}")
