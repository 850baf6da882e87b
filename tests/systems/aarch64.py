"""What the suites of the aarch64 launcher share: running aarch64 programs
on this machine, through Debian's qemu-user-static registered with the
kernel's binfmt_misc, and the arm64 Debian root with its own Chromium,
zenity and static busybox.

On an x86-64 machine every aarch64 program runs under qemu-user, which
translates its system calls to this kernel's; it runs the launcher's own
code as an aarch64 machine would, but with this machine's kernel: its page
size (4 KiB), and none of the seccomp, ptrace or user namespaces that a
guest program asks for through qemu."""

import os
import platform
import subprocess
import sys
import unittest
from pathlib import Path

import static_binary
from buildroot import root as roots

BINFMT = Path("/proc/sys/fs/binfmt_misc")
# Debian's rule for qemu-user-static, with the F flag: the kernel opens the
# interpreter once, here, so that it also runs programs inside a root that
# has no qemu of its own.
RULE = Path("/usr/lib/binfmt.d/qemu-aarch64.conf")
ENTRY = BINFMT / "qemu-aarch64"

# What an arm64 Debian 12 player has installed: Chromium and zenity; and
# the static busybox that the empty root's shell and stand-in browser are.
ARM64_SUITE = "bookworm"
ARM64_PACKAGES = ["chromium", "zenity", "busybox-static"]


def runs(program: Path) -> bool:
    """Whether `program` starts here: the aarch64 launcher, run where it
    finds no address beside it, says so on stderr and ends."""
    try:
        subprocess.run([program], cwd="/", env={}, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    except OSError:  # ENOEXEC: no binfmt_misc handler for its machine
        return False
    return True


def registration_problem(program: Path) -> str:
    """Empty when aarch64 programs run here, as `program` (one of them)
    shows, registering qemu-aarch64 with binfmt_misc where that is missing
    and can be done; otherwise what the machine needs for it. In a root of
    scripts/in-debian the host's registration holds, though binfmt_misc is
    not mounted there."""
    if platform.machine() == "aarch64":
        return ""
    if ENTRY.exists():
        flags = next((line.split()[1] for line in ENTRY.read_text().splitlines() if line.startswith("flags:")), "")
        if "F" not in flags:
            return (f"qemu-aarch64 is registered with binfmt_misc without the F flag ({ENTRY}), so it cannot run "
                    f"programs inside a root; register it from {RULE} instead")
        return ""
    if runs(program):
        return ""
    if not RULE.is_file():
        return f"qemu-user-static, whose {RULE} registers qemu-aarch64 with binfmt_misc (apt-get install qemu-user-static)"
    if os.geteuid() != 0:
        return (f"qemu-aarch64 registered with binfmt_misc; as root: mount -t binfmt_misc binfmt_misc {BINFMT}, "
                f"then write the line of {RULE} to {BINFMT}/register")
    if not (BINFMT / "register").exists():
        mounted = subprocess.run(["mount", "-t", "binfmt_misc", "binfmt_misc", str(BINFMT)], capture_output=True,
                                 text=True)
        if mounted.returncode != 0:
            return f"binfmt_misc mounted at {BINFMT}, which this system refused: {mounted.stderr.strip()}"
    rule = next(line for line in RULE.read_text().splitlines() if line.startswith(":"))
    try:
        (BINFMT / "register").write_text(rule + "\n")
    except OSError as error:
        if not ENTRY.exists():  # another run may have registered it meanwhile
            return f"qemu-aarch64 registered with binfmt_misc, which {BINFMT}/register refused: {error.strerror}"
    return "" if runs(program) else f"qemu-aarch64 to run {program}, which it still does not, though registered"


def require_aarch64(program: Path) -> None:
    """Skips the class unless aarch64 programs, such as `program`, can run
    here, saying what is needed; in CI (CI=true) that is a failure instead,
    for CI must prove the aarch64 launcher."""
    problem = registration_problem(program)
    if not problem:
        return
    if os.environ.get("CI") == "true":
        raise AssertionError(f"running the aarch64 launcher needs {problem}")
    raise unittest.SkipTest(f"running the aarch64 launcher needs {problem}")


def require_aarch64_launcher(folder: Path) -> None:
    """Fails unless `folder` holds the launcher the arm64 archive ships,
    then requires, as require_aarch64 does, that it can run here."""
    launcher = folder / "launcher"
    if faults := static_binary.faults(launcher.read_bytes(), "launcher-linux-arm64.tar.gz"):
        raise AssertionError(f"{launcher} is not the aarch64 launcher: {'; '.join(faults)}")
    require_aarch64(launcher)


def arm64_root() -> Path:
    """The arm64 Debian 12 root, made on first use from Debian's mirror
    (about 1.2 GB) and kept in $LAUNCHER_ROOTS beside the build root; fails
    when it cannot be made. aarch64 programs must run here first: its
    packages' scripts run under qemu-user."""
    try:
        return roots.ensure(ARM64_SUITE, roots.folder(ARM64_SUITE, "arm64"), ARM64_PACKAGES, architecture="arm64")
    except SystemExit as error:
        raise AssertionError(f"could not make the arm64 Debian 12 root from Debian's mirror: {error}") from None


if __name__ == "__main__":
    # python3 aarch64.py LAUNCHER: registers qemu-aarch64 and makes the
    # root, for a machine being set up, and says where the root is.
    if len(sys.argv) != 2:
        sys.exit("Usage: aarch64.py AARCH64_LAUNCHER")
    if problem := registration_problem(Path(sys.argv[1])):
        sys.exit(f"aarch64.py: running aarch64 programs needs {problem}")
    print(arm64_root())
