"""Where Debian's packages and sources are fetched from: the build root's
packages, the test roots' and ICU's source for the host check's tables.

Each is Debian's own unless a setting names another, such as a local mirror
or proxy:
  LAUNCHER_MIRROR    a Debian mirror; its security archive is the same URL
                     with debian-security for debian
  LAUNCHER_SNAPSHOT  the base of Debian's snapshot archive; empty: never use
                     it
"""

import os

DEBIAN_MIRROR = "http://deb.debian.org/debian"
DEBIAN_SNAPSHOT = "https://snapshot.debian.org"

MIRROR = (os.environ.get("LAUNCHER_MIRROR") or DEBIAN_MIRROR).rstrip("/")
SNAPSHOT = os.environ.get("LAUNCHER_SNAPSHOT", DEBIAN_SNAPSHOT).rstrip("/")


def archives(mirror: str) -> dict[str, str]:
    """The mirror's archives by the names the snapshot archive gives them:
    the packages' own and the security archive beside it."""
    return {"debian": mirror, "debian-security": mirror.removesuffix("/debian") + "/debian-security"}


def snapshot_archives(snapshot: str, moment: str) -> dict[str, str]:
    """The same archives as they were at `moment` in the snapshot archive."""
    return {name: f"{snapshot}/archive/{name}/{moment}" for name in ("debian", "debian-security")}
