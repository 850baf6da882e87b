#!/usr/bin/env python3
"""Checks debian_archive.py: the archives it names as a fresh process reads
the settings, unset, set, and set but empty (LAUNCHER_SNAPSHOT= turns the
snapshot archive off; an empty mirror is Debian's own), as the build root
takes them too.

Usage: debian_archive_test.py
"""

import json
import os
import subprocess
import sys
import unittest

import debian_archive

# Read once, as the module is imported: each case is a process of its own.
READ = """
import json, debian_archive
from buildroot import root
print(json.dumps({"mirror": debian_archive.MIRROR, "snapshot": debian_archive.SNAPSHOT,
                  "archives": debian_archive.archives(debian_archive.MIRROR),
                  "root": [root.MIRROR, root.SNAPSHOT]}))
"""


def read(settings: dict[str, str]) -> dict:
    env = {key: value for key, value in os.environ.items() if not key.startswith("LAUNCHER_")}
    done = subprocess.run([sys.executable, "-c", READ], env={**env, **settings}, capture_output=True, text=True,
                          check=True)
    return json.loads(done.stdout)


class DebianArchiveTest(unittest.TestCase):
    def test_each_setting_unset_set_or_empty(self):
        debian, snapshot = debian_archive.DEBIAN_MIRROR, debian_archive.DEBIAN_SNAPSHOT
        for settings, mirror, security, archive in [
                ({}, debian, "http://deb.debian.org/debian-security", snapshot),
                ({"LAUNCHER_SNAPSHOT": ""}, debian, "http://deb.debian.org/debian-security", ""),
                ({"LAUNCHER_MIRROR": ""}, debian, "http://deb.debian.org/debian-security", snapshot),
                ({"LAUNCHER_MIRROR": "http://127.0.0.1:3142/debian/", "LAUNCHER_SNAPSHOT": "http://127.0.0.1:8/"},
                 "http://127.0.0.1:3142/debian", "http://127.0.0.1:3142/debian-security", "http://127.0.0.1:8")]:
            with self.subTest(settings=settings):
                found = read(settings)
                # The mirror's archives by the snapshot archive's names, as its stand-in serves them.
                self.assertEqual((found["mirror"], found["archives"], found["snapshot"]),
                                 (mirror, {"debian": mirror, "debian-security": security}, archive))
                self.assertEqual(found["root"], [mirror, archive], "the build root's are the same")

    def test_unset_the_archives_are_debians_own_and_a_moment_is_found_where_the_snapshot_archive_keeps_it(self):
        found = read({})
        self.assertEqual((found["mirror"], found["snapshot"]),
                         ("http://deb.debian.org/debian", "https://snapshot.debian.org"))
        # snapshot.debian.org's own layout: /archive/ARCHIVE/MOMENT.
        self.assertEqual(debian_archive.snapshot_archives(found["snapshot"], "20261217T120000Z"),
                         {"debian": "https://snapshot.debian.org/archive/debian/20261217T120000Z",
                          "debian-security": "https://snapshot.debian.org/archive/debian-security/20261217T120000Z"})


if __name__ == "__main__":
    unittest.main()
