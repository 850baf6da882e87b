"""Making and checking build roots.

A root is made once per machine and kept in $LAUNCHER_ROOTS, where every
checkout finds it again. mmdebstrap makes it: one program, in Debian 12 and
13 alike, that needs no second stage and checks what it downloads against
Debian's keyring. It is made in a folder beside its place and moved there;
its marker, written last, says where it came from. A root without the
marker was cut short.

Where the packages come from (Debian's mirror or snapshot archive, or
others that settings name) is debian_archive's.
"""

import contextlib
import fcntl
import os
import subprocess
import sys
import time
import urllib.request
from pathlib import Path

import debian_archive

from .rootfile import DOCUMENTATION

ROOTS = Path(os.environ.get("LAUNCHER_ROOTS") or "/var/cache/launcher-roots")
MIRROR = debian_archive.MIRROR
SNAPSHOT = debian_archive.SNAPSHOT
MARKER = ".launcher-root"
# Where a checkout appears inside a root: one fixed path, so that no
# checkout's own folder can reach a binary.
SOURCE = "/src"
# Nothing a build reads: a root made from packages has them, an imported
# one has not (the root file leaves them out), and both are whole.
UNNEEDED = tuple(f"/{folder}/" for folder in DOCUMENTATION)


# The architecture a root runs, and its packages' when a name says no other.
NATIVE = "amd64"


def folder(suite: str, architecture: str = NATIVE) -> Path:
    return ROOTS / f"{suite}-{architecture}"


def architectures(packages: list[str], native: str = NATIVE) -> list[str]:
    """The root's own architecture, then each other one that a package's
    name asks for (musl-dev:arm64=1.2.3-1), which dpkg and apt must know."""
    found = [native]
    for package in packages:
        name = package.split("=", 1)[0]
        if ":" in name and name.split(":", 1)[1] not in found:
            found.append(name.split(":", 1)[1])
    return found


def as_root(command: list) -> list[str]:
    """The command line that runs a command as root: itself when we are,
    through sudo otherwise (making a root needs it, as apt-get does)."""
    prefix = [] if os.getuid() == 0 else ["sudo", "env", f"PYTHONPATH={os.environ.get('PYTHONPATH', '')}"]
    return prefix + [str(part) for part in command]


def privileged(command: list, **kwargs) -> subprocess.CompletedProcess:
    """Runs a command as root."""
    return subprocess.run(as_root(command), **kwargs)


def marker_field(root: Path, name: str) -> str:
    """A field of the root's marker: Origin (where its packages came from),
    Made (when it was made, as a snapshot moment), or Root-File-Sha256 and
    Root-File-Tree (its root file's sha256, and the tree it was taken of:
    see filesha)."""
    with contextlib.suppress(OSError):
        for line in (root / MARKER).read_text().splitlines():
            if line.startswith(f"{name}: "):
                return line.removeprefix(f"{name}: ")
    return ""


def intact(root: Path, packages: list[str]) -> bool:
    """Whether the root was made to the end and every file of `packages` is
    as dpkg installed it (documentation and translations may be absent)."""
    if not (root / MARKER).is_file():
        return False
    # dpkg verifies a package installed for two architectures (musl-dev and
    # musl-dev:arm64) only by a name with its architecture: each instance so.
    query = subprocess.run(["dpkg-query", f"--admindir={root}/var/lib/dpkg", "-W", "-f=${binary:Package}\n",
                            *packages], capture_output=True, text=True)
    if query.returncode != 0:
        return False
    verify = subprocess.run(["dpkg", f"--root={root}", "--verify", *query.stdout.split()], capture_output=True,
                            text=True)
    problems = [line for line in (verify.stdout + verify.stderr).splitlines()
                if not line.startswith("missing") or not line.split()[-1].startswith(UNNEEDED)]
    return verify.returncode == 0 and not problems


def versions(root: Path, names: list[str] | None = None) -> dict[str, str]:
    """{package: version} of the root's installed packages (or of `names`);
    another architecture's package is named as the lock names it, with its
    architecture (musl-dev:arm64), beside the root's own (musl-dev)."""
    query = subprocess.run(["dpkg-query", f"--admindir={root}/var/lib/dpkg", "-W",
                            "-f=${db:Status-Abbrev}${Package}:${Architecture}=${Version}\n", *(names or [])],
                           capture_output=True, text=True)
    found = {}
    for line in query.stdout.splitlines():
        if line.startswith("ii "):
            name, version = line[3:].split("=", 1)
            package, architecture = name.rsplit(":", 1)
            found[package if architecture in (NATIVE, "all") else name] = version
    return found


def drift(lock, root: Path) -> list[str]:
    """How the root's pinned packages differ from the lock, a line each."""
    have = versions(root, list(lock.pins))
    return [f"{name}: toolchain.lock has {want}, the root has {have.get(name, 'nothing')}"
            for name, want in lock.pins.items() if have.get(name) != want]


def snapshot_sources(moment: str, suite: str) -> list[str]:
    # Release files older than a week are expired for apt; these are old on purpose.
    archive = debian_archive.snapshot_archives(SNAPSHOT, moment)
    debian, security = archive["debian"], archive["debian-security"]
    return [f"deb [check-valid-until=no] {debian}/ {suite} main",
            f"deb [check-valid-until=no] {debian}/ {suite}-updates main",
            f"deb [check-valid-until=no] {security}/ {suite}-security main"]


def mirror_sources(suite: str) -> list[str]:
    security = debian_archive.archives(MIRROR)["debian-security"]
    return [f"deb {MIRROR} {suite} main", f"deb {MIRROR} {suite}-updates main",
            f"deb {security} {suite}-security main"]


def snapshot_reachable(moment: str, suite: str) -> bool:
    if not SNAPSHOT or not moment:
        return False
    try:
        debian = debian_archive.snapshot_archives(SNAPSHOT, moment)["debian"]
        with urllib.request.urlopen(f"{debian}/dists/{suite}/Release", timeout=10):
            return True
    except (OSError, ValueError):
        return False


def make(suite: str, root: Path, packages: list[str], sources: list[str], origin_text: str,
         architecture: str = NATIVE) -> bool:
    """Makes the root afresh from `sources` with `packages` (name or
    name=version), of `architecture` (another one than this machine's runs
    its maintainer scripts through qemu-user, registered with binfmt_misc);
    False, with mmdebstrap's output shown, if it cannot."""
    print(f"making the {suite} build root in {root} from {origin_text} (once per machine; about 3 minutes)",
          file=sys.stderr)
    made = time.strftime("%Y%m%dT%H%M%SZ", time.gmtime())
    fresh = temporary_beside(root)
    command = ["mmdebstrap", "--mode=root", "--variant=apt", "--aptopt=APT::Install-Recommends \"false\"",
               f"--architectures={','.join(architectures(packages, architecture))}",
               f"--include={','.join(packages)}",
               f"--customize-hook=mkdir -m 755 -p \"$1{SOURCE}\"", suite, fresh, *sources]
    result = privileged(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stdout + result.stderr)
        privileged(["rm", "-rf", "--", fresh])
        return False
    mark(fresh, f"Origin: {origin_text}\nMade: {made}\n")
    replace(fresh, root)
    return True


def mark(fresh: Path, text: str) -> None:
    """Writes the marker that makes a root count as whole: last."""
    privileged(["sh", "-c", f'printf "%s" "$1" > "$2/{MARKER}"', "sh", text, fresh], check=True)


def remark(root: Path, fields: dict[str, str]) -> None:
    """Sets `fields` in the marker of a whole root, the others kept; the new
    marker is written beside the root and moved in, so that the root is
    never without one."""
    kept = [line for line in (root / MARKER).read_text().splitlines()
            if line.split(": ", 1)[0] not in fields]
    text = "".join(f"{line}\n" for line in kept) + "".join(f"{name}: {value}\n" for name, value in fields.items())
    privileged(["sh", "-c", 'new=$(mktemp "$2.marker.XXXXXX") && printf "%s" "$1" > "$new" && chmod 644 "$new" && '
                f'mv -f "$new" "$2/{MARKER}"', "sh", text, root], check=True)


def replace(fresh: Path, root: Path) -> None:
    """Puts a whole new root in the place of the old one."""
    privileged(["rm", "-rf", "--", root], check=True)
    privileged(["mv", "--", fresh, root], check=True)


@contextlib.contextmanager
def turn():
    """Two runs that may make or replace a root take turns."""
    if not ROOTS.is_dir():
        privileged(["mkdir", "-p", ROOTS], check=True)
    descriptor = os.open(ROOTS, os.O_RDONLY)
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX)
        yield
    finally:
        os.close(descriptor)


def ensure(suite: str, root: Path, packages: list[str], *, fresh: bool = False, snapshot: str = "",
           pins: dict[str, str] | None = None, architecture: str = NATIVE) -> Path:
    """Makes the root unless it is there and whole (or `fresh` asks for a new
    one); a half-made or damaged one is made afresh. With `pins`, it is made
    with exactly those versions from the snapshot archive at `snapshot` where
    that can be reached, and from the mirror otherwise."""
    with turn():
        if not fresh and intact(root, packages):
            return root
        if root.exists() and not fresh:
            print(f"the {suite} build root in {root} is damaged or half made; making it afresh", file=sys.stderr)
        if pins and snapshot_reachable(snapshot, suite):
            exact = [f"{name}={version}" for name, version in pins.items()]
            exact += [name for name in packages if name not in pins]
            if make(suite, root, exact, snapshot_sources(snapshot, suite), f"snapshot {SNAPSHOT} {snapshot}",
                    architecture):
                return root
            print("the snapshot archive did not give the lock's versions; taking the mirror's", file=sys.stderr)
        if not make(suite, root, packages, mirror_sources(suite), f"mirror {MIRROR}", architecture):
            raise SystemExit(f"could not make the {suite} build root (see mmdebstrap's output above)")
    return root


def ensure_locked(lock, fresh: bool = False) -> Path:
    """The root for the lock, there and whole."""
    return ensure(lock.suite, folder(lock.suite), lock.packages, fresh=fresh, snapshot=lock.snapshot,
                  pins=lock.pins)


def temporary_beside(root: Path) -> Path:
    """A fresh folder, owned by root, beside the root's place."""
    return Path(privileged(["mktemp", "-d", f"{root}.new.XXXXXX"], capture_output=True, text=True,
                           check=True).stdout.strip())

