"""A stand-in for Debian's snapshot archive on 127.0.0.1: it serves the
archive's URL layout, /archive/debian/MOMENT/... and
/archive/debian-security/MOMENT/..., by passing each request on to a live
mirror, whose signed indices hold today's versions. It records the paths it
was asked for."""

import shutil
import urllib.error
import urllib.request

import debian_archive
from support.serving import Quiet, Server


def stand_in(mirror: str = debian_archive.DEBIAN_MIRROR) -> Server:
    """The stand-in, serving until close(); its `asked` lists the paths."""
    archives = debian_archive.archives(mirror)
    asked = []

    class Passing(Quiet):
        def do_GET(self):
            asked.append(self.path)
            parts = self.path.split("/", 4)  # "", "archive", ARCHIVE, MOMENT, rest
            if len(parts) < 5 or parts[1] != "archive" or parts[2] not in archives:
                self.send_error(404)
                return
            try:
                with urllib.request.urlopen(f"{archives[parts[2]]}/{parts[4]}", timeout=60) as upstream:
                    length = upstream.headers["Content-Length"]
                    body = None if length else upstream.read()
                    self.send_response(200)
                    self.send_header("Content-Length", length or str(len(body)))
                    self.end_headers()
                    if body is None:
                        shutil.copyfileobj(upstream, self.wfile)
                    else:
                        self.wfile.write(body)
            except urllib.error.HTTPError as error:
                self.send_error(error.code)
            except (BrokenPipeError, ConnectionResetError):
                pass  # a client that had read enough, such as a probe

    server = Server(Passing)
    server.asked = asked
    return server
