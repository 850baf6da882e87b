#!/usr/bin/env python3
"""Checks buildroot/root.py's question to Debian's snapshot archive, on a
stand-in of it on 127.0.0.1: whether it holds the suite at the lock's
moment, where the snapshot archive keeps it; and which files a whole root
may lack, on a stand-in root that holds dpkg's records of one package.

Usage: root_test.py
"""

import hashlib
import http.server
import os
import threading
import unittest
from unittest import mock

from buildroot import root as roots
from support.scratch import test_folder

MOMENT = "20261217T120000Z"


class SnapshotReachableTest(unittest.TestCase):
    def setUp(self):
        class Archive(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                there = self.path == f"/archive/debian/{MOMENT}/dists/bookworm/Release"
                self.send_response(200 if there else 404)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Archive)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        self.url = f"http://127.0.0.1:{server.server_address[1]}"
        direct = mock.patch.dict(os.environ, {"no_proxy": "127.0.0.1", "NO_PROXY": "127.0.0.1"})
        direct.start()
        self.addCleanup(direct.stop)

    def test_the_suite_is_looked_for_at_the_moment_in_debians_own_archive(self):
        for snapshot, moment, suite, reachable in [(self.url, MOMENT, "bookworm", True),
                                                   (self.url, MOMENT, "trixie", False),
                                                   (self.url, "20261218T000000Z", "bookworm", False),
                                                   (self.url, "", "bookworm", False),
                                                   ("", MOMENT, "bookworm", False)]:
            with self.subTest(snapshot=snapshot, moment=moment, suite=suite), \
                    mock.patch.object(roots, "SNAPSHOT", snapshot):
                self.assertIs(roots.snapshot_reachable(moment, suite), reachable)


class IntactTest(unittest.TestCase):
    FILES = {"usr/bin/tool": b"tool", "usr/share/doc/tool/README": b"notes",
             "usr/share/doc-base/tool": b"registered", "usr/share/locale/pl/LC_MESSAGES/tool.mo": b"po"}

    def test_only_documentation_and_translations_may_be_missing(self):
        root = test_folder(self, "intact")
        info = root / "var/lib/dpkg/info"
        info.mkdir(parents=True)
        (root / "var/lib/dpkg/updates").mkdir()
        (root / "var/lib/dpkg/status").write_text("Package: tool\nStatus: install ok installed\nVersion: 1\n"
                                                  "Architecture: amd64\nMaintainer: x\nDescription: x\n\n")
        (info / "tool.list").write_text("".join(f"/{name}\n" for name in self.FILES))
        (info / "tool.md5sums").write_text("".join(f"{hashlib.md5(data).hexdigest()}  {name}\n"
                                                   for name, data in self.FILES.items()))
        (root / roots.MARKER).write_text("Origin: mirror http://deb.debian.org/debian\n")
        # doc-base's registrations are read by a tool, not documentation.
        for gone, whole in (("usr/share/doc/tool/README", True), ("usr/share/locale/pl/LC_MESSAGES/tool.mo", True),
                            ("usr/share/doc-base/tool", False), ("usr/bin/tool", False)):
            with self.subTest(gone):
                for name, data in self.FILES.items():
                    (root / name).parent.mkdir(parents=True, exist_ok=True)
                    (root / name).write_bytes(data)
                (root / gone).unlink()
                self.assertIs(roots.intact(root, ["tool"]), whole)


if __name__ == "__main__":
    unittest.main()
