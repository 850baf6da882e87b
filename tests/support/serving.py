"""HTTP servers on 127.0.0.1 that a suite or the benchmark runs in a thread
of its own: a game server, a timestamp authority."""

import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Quiet(BaseHTTPRequestHandler):
    """A handler that keeps the suite's output free of access lines."""

    def log_message(self, *args):
        pass


class Server:
    """Serves `handler` on a free port until close()."""

    def __init__(self, handler: type[BaseHTTPRequestHandler]):
        self.server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.server.server_port
        self.address = f"http://127.0.0.1:{self.port}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


# The title of the game server's page, which the suites find its window by.
PAGE_TITLE = "Gra testowa"


class GameServer:
    """Answers every GET with a small page titled PAGE_TITLE and records
    each request line with the moment it came."""

    def __init__(self):
        requests = self.requests = []

        class Handler(Quiet):
            def do_GET(self):
                requests.append((time.monotonic(), self.requestline))
                body = (f"<!doctype html><title>{PAGE_TITLE}</title>"
                        "<body style='margin:0;background:#1d2a44;color:#fff;font:32px sans-serif'>"
                        f"<p style='margin:40px'>{PAGE_TITLE}</p>").encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = Server(Handler)
        self.address = self.server.address

    def pages(self):
        """Request lines other than the browser's own icon requests."""
        return [line for _, line in self.requests if not line.startswith("GET /favicon.ico ")]

    def close(self):
        self.server.close()
