"""What the test suites and the benchmarks share: the build's identity, an X
display of their own, a throwaway Wine prefix, the processes they started,
the icons inside an exe, and a throwaway signing kit (CA, token, timestamp
authority).

It lives in scripts/lib, beside the other helpers, so that tests/ and bench/
import it the same way: by putting this folder on sys.path.
"""

import atexit
import ctypes
import os
import re
import select
import shlex
import signal
import struct
import subprocess
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

import psutil

QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wait_for(what, timeout, failure=None, step=0.05):
    """Polls `what` until it gives something true, and returns that; fails
    after `timeout` s, saying `failure` or what `what` is."""
    deadline = time.monotonic() + timeout
    while True:
        value = what()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(failure or f"timed out after {timeout} s waiting for {what.__doc__ or what}")
        time.sleep(step)


# The build's identity ----------------------------------------------------

def identity(build: Path) -> dict:
    """The product's identity as CMake wrote it for this build (identity.env)."""
    text = (Path(build) / "identity.env").read_text()
    return {key: "".join(shlex.split(value)) for key, value in re.findall(r"^(\w+)=(.*)$", text, re.M)}


# An X display --------------------------------------------------------------

class Display:
    """Xvfb on a free display number and, when given a home folder for its
    settings, openbox to draw the caption bars a player sees."""

    def __init__(self, size="1024x768", home: Path | None = None, title_layout: str | None = None):
        """title_layout: openbox's caption buttons, e.g. "NLC"; its own by default."""
        self.processes = []
        self.window_manager = None
        try:
            read, write = os.pipe()
            try:
                self.processes.append(subprocess.Popen(
                    ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{size}x24", "-nolisten", "tcp"],
                    pass_fds=(write,), **QUIET))
            finally:
                os.close(write)
            with os.fdopen(read, "rb") as pipe:
                # Xvfb writes the number it took once it accepts clients.
                if not select.select([pipe], [], [], 30)[0]:
                    raise RuntimeError("Xvfb did not start")
                number = pipe.readline().strip().decode()
            if not number.isdigit():
                raise RuntimeError("Xvfb did not start")
            self.name = f":{number}"
            self.env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "WAYLAND"))}
            self.env["DISPLAY"] = self.name
            if home is not None:
                self._start_window_manager(Path(home), title_layout)
        except BaseException:
            self.close()
            raise

    def _start_window_manager(self, home: Path, title_layout: str | None):
        self.env.update(HOME=str(home), XDG_CONFIG_HOME=str(home / "config"), XDG_CACHE_HOME=str(home / "cache"))
        if title_layout:  # else openbox reads the system's settings
            config = home / "config" / "openbox"
            config.mkdir(parents=True, exist_ok=True)
            (config / "rc.xml").write_text('<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc">'
                                           f"<theme><titleLayout>{title_layout}</titleLayout></theme>"
                                           "</openbox_config>\n")
        self.window_manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, **QUIET)
        self.processes.append(self.window_manager)
        wait_for(lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout, 30,
                 "openbox did not take the display")

    def pids(self) -> set[int]:
        """The display's own processes: those a test's clean-up leaves running."""
        return {process.pid for process in self.processes}

    def close(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.processes = []
        self.window_manager = None

    def x(self, *command, check=False):
        """Runs an X client on this display."""
        return subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=30, check=check)

    # Probes --------------------------------------------------------------

    def search(self, *search) -> list[str]:
        """Ids of the visible windows that `xdotool search` finds."""
        return self.x("xdotool", "search", "--onlyvisible", *search).stdout.split()

    def windows(self, title: str) -> list[int]:
        """Visible windows with exactly this title."""
        return [int(window) for window in self.search("--name", f"^{re.escape(title)}$")]

    def wait_for_window(self, title: str, seconds=30):
        return wait_for(lambda: self.windows(title), seconds, f"no window titled {title!r}")

    def name_of(self, window):
        return self.x("xdotool", "getwindowname", str(window)).stdout.rstrip("\n")

    def wm_class(self, window):
        return re.findall(r'"([^"]*)"', self.x("xprop", "-id", str(window), "WM_CLASS").stdout)

    def activate(self, window):
        self.x("xdotool", "windowactivate", "--sync", str(window), check=True)

    def press_enter(self, window):
        # Focus first and type into the focused window: a key sent straight to
        # a window stays held down in Xvfb, and closes later boxes on its own.
        self.activate(window)
        self.x("xdotool", "key", "Return", check=True)

    def screenshot(self, window: int, path: Path):
        """The window with the frame openbox drew round it, as a small PNG."""
        frame = window
        while True:
            tree = self.x("xwininfo", "-children", "-id", str(frame)).stdout
            parent = re.search(r"Parent window id: (0x[0-9a-f]+)(.*)", tree)
            if parent is None or "the root window" in parent.group(2):
                break
            frame = int(parent.group(1), 16)
        # A dialog needs no more than a palette's colours to look the same.
        subprocess.run(["import", "-window", str(frame), "-strip", "-define", "png:exclude-chunks=date,time",
                        "-define", "png:compression-level=9", f"PNG8:{path}"],
                       env=self.env, check=True, capture_output=True, timeout=30)


# A throwaway Wine prefix ---------------------------------------------------

_running: dict[str, dict] = {}  # prefix -> environment, for the servers still up


def wine_environment(prefix: Path) -> dict:
    """This process's environment for a 64-bit prefix at `prefix` (created
    empty here), without the caller's Wine settings or display."""
    prefix = Path(prefix)
    prefix.mkdir()
    # Debian's Wine puts its server's socket folder in /run/user/<uid> when
    # that exists, else in the folder that the prefix's "wineserver" file
    # names relative to TMPDIR (or /tmp), making a wine-XXXXXX there when the
    # file is missing. Wine 10 aborts on a set TMPDIR ("free(): invalid
    # pointer": it frees the string getenv returned), so TMPDIR is left out
    # and the file names a folder beside the prefix: it goes when the
    # caller's folder goes instead of piling up in /tmp.
    server = prefix.with_name(prefix.name + "-server")
    server.mkdir(mode=0o700)  # Wine refuses one that others can enter
    record = prefix / "wineserver"
    # Read as it stands: no line break. Through ".." when the prefix is not
    # under /tmp.
    record.write_text(os.path.relpath(server.resolve(), Path("/tmp").resolve()))
    record.chmod(0o400)  # Wine replaces a file with any other mode
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("WINE") and k not in ("DISPLAY", "TMPDIR")}
    env.update(
        WINEPREFIX=str(prefix),
        WINEARCH="win64",
        WINEDEBUG="-all",
        # No menu entries, no desktop process behind headless message
        # boxes, no prompts to install Mono or Gecko.
        WINEDLLOVERRIDES="winemenubuilder.exe=d;explorer.exe=d;mscoree=d;mshtml=d",
        LC_ALL="C.UTF-8",
    )
    return env


def start_server(env: dict) -> None:
    """Starts a persistent wineserver for env's WINEPREFIX. Its output goes
    nowhere: a server that inherited the caller's stdout would hold a pipe
    such as `| tail` open for as long as it lives. Until end_prefix() the
    prefix is also ended when this process exits, or is terminated."""
    _running[env["WINEPREFIX"]] = env
    if signal.getsignal(signal.SIGTERM) is signal.SIG_DFL:
        signal.signal(signal.SIGTERM, _interrupt)
    subprocess.run(["wineserver", "-p"], env=env, check=True, **QUIET)


def end_prefix(env: dict) -> None:
    """Ends the prefix's server and every process still running in it."""
    prefix = env["WINEPREFIX"]
    _running.pop(prefix, None)
    try:
        subprocess.run(["wineserver", "-k"], env=env, timeout=30, **QUIET)
    except subprocess.TimeoutExpired:
        pass
    # Up to ten seconds for the server to take them down, then a last resort.
    end_processes(processes_in(prefix), grace=10, signals=(None, signal.SIGKILL))


def processes_in(prefix: str) -> list[psutil.Process]:
    """The processes started for the prefix: those with it in their environment."""
    found = []
    for process in psutil.process_iter():
        if process.pid == os.getpid():
            continue
        try:
            if process.environ().get("WINEPREFIX") == prefix:
                found.append(process)
        except (psutil.NoSuchProcess, psutil.AccessDenied, psutil.ZombieProcess):
            pass
    return found


def _interrupt(signum, frame):
    # Unwinds through the callers' finally blocks and then the exit handler.
    raise KeyboardInterrupt(f"signal {signum}")


@atexit.register
def _end_all() -> None:
    for env in list(_running.values()):
        end_prefix(env)


# The processes a test started ---------------------------------------------
# Found and ended even when they leave their parent: Chromium starts its
# helpers in sessions of their own, and the launcher ends before the browser
# it started.

PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    """Orphans of this process's descendants are reparented here, not to init,
    so that descendants() still finds them and they can be reaped."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def descendants() -> list[psutil.Process]:
    """Every process below this one."""
    return psutil.Process().children(recursive=True)


def end_processes(processes, grace=3.0, signals=(signal.SIGTERM, signal.SIGKILL)):
    """Sends each signal in turn to what is left, waiting up to `grace`
    seconds after each; reaps those that are this process's children.
    A signal of None sends nothing: it only waits for them to go."""
    for sig in signals:
        for process in processes:
            try:
                if sig is not None:
                    process.send_signal(sig)
            except psutil.NoSuchProcess:
                pass
        deadline = time.monotonic() + grace
        while processes and time.monotonic() < deadline:
            _, processes = psutil.wait_procs(processes, timeout=0.05)
            processes = [process for process in processes if not _zombie_of_another(process)]
        if not processes:
            return


def _zombie_of_another(process) -> bool:
    # Gone for our purposes: only its own parent can reap it.
    try:
        return process.status() == psutil.STATUS_ZOMBIE and process.ppid() != os.getpid()
    except psutil.NoSuchProcess:
        return True


# Icons -------------------------------------------------------------------

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def icon_images(exe: Path) -> list[bytes]:
    """The images of the exe's icon group, in the group's order."""
    group = subprocess.run(["wrestool", "-x", "--type=14", str(exe)], capture_output=True, check=True).stdout
    images = []
    for i in range(struct.unpack_from("<H", group, 4)[0]):
        length, offset = struct.unpack_from("<II", group, 6 + 16 * i + 8)
        images.append(group[offset:offset + length])
    return images


def png_size(image: bytes):
    """(width, height) of a PNG image, or None if it is not one."""
    return struct.unpack(">II", image[16:24]) if image.startswith(PNG_SIGNATURE) else None


# Signing -------------------------------------------------------------------

SOFTHSM = "/usr/lib/softhsm/libsofthsm2.so"
TOKEN_PIN = "pin-4711-never-shown"
EXTENSIONS = """
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[signer]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[tsa]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
"""


def quiet(*args, **kwargs):
    return subprocess.run([str(arg) for arg in args], check=True, capture_output=True, **kwargs)


class TokenKit:
    """A throwaway CA (root, intermediate, code-signing leaf, and a second
    leaf for another key), a SoftHSM2 token holding the leaf's key, and a
    timestamp authority on 127.0.0.1 that answers with `openssl ts -reply`
    from a CA of its own."""

    def __init__(self, work: Path):
        self.work = work
        work.mkdir()
        (work / "ext.cnf").write_text(EXTENSIONS)
        self.root = self.issue("root", "Launcher Test Root")
        self.issue("intermediate", "Launcher Test Intermediate", work / "root", "ca")
        for name in ("signer", "stranger"):
            self.issue(name, "Launcher Test Signer", work / "intermediate", "signer")
            (work / f"{name}-chain.pem").write_text((work / f"{name}.pem").read_text()
                                                    + (work / "intermediate.pem").read_text())
        self.chain = work / "signer-chain.pem"
        self.tsa_root = self.issue("tsa-root", "Launcher Test TSA Root")
        self.issue("tsa", "Launcher Test TSA", work / "tsa-root", "tsa")
        (work / "tsa.cnf").write_text(f"""[tsa]
default_tsa = here
[here]
serial = {work}/tsa-serial
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1
digests = sha256, sha384, sha512
ess_cert_id_alg = sha256
""")
        # The token lives in this folder alone, through SOFTHSM2_CONF.
        (work / "tokens").mkdir()
        (work / "softhsm2.conf").write_text(f"directories.tokendir = {work}/tokens\nobjectstore.backend = file\n")
        # The timestamp server is local: a proxy set for the machine must not
        # be asked for it.
        self.env = {"SOFTHSM2_CONF": str(work / "softhsm2.conf"), "no_proxy": "127.0.0.1,localhost",
                    "NO_PROXY": "127.0.0.1,localhost"}
        environment = dict(os.environ, **self.env)
        quiet("softhsm2-util", "--init-token", "--free", "--label", "launcher-ci", "--pin", TOKEN_PIN,
              "--so-pin", "so-" + TOKEN_PIN, env=environment)
        quiet("openssl", "pkcs8", "-topk8", "-nocrypt", "-in", work / "signer.key", "-out", work / "signer.p8")
        quiet("softhsm2-util", "--import", work / "signer.p8", "--token", "launcher-ci", "--label", "signkey",
              "--id", "01", "--pin", TOKEN_PIN, env=environment)
        (work / "signer.p8").unlink()
        self.uri = "pkcs11:token=launcher-ci;object=signkey"
        self.pin_file = work / "pin"
        self.pin_file.write_text(TOKEN_PIN + "\n")
        self.pin_file.chmod(0o600)
        self.tsa_delay = 0.0
        self.server = ThreadingHTTPServer(("127.0.0.1", 0), self.handler())
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.tsa = f"http://127.0.0.1:{self.server.server_port}/"

    def issue(self, name: str, subject: str, issuer: Path = None, extensions: str = "ca") -> Path:
        """name.key and name.pem, self-signed without an issuer."""
        key, cert = self.work / f"{name}.key", self.work / f"{name}.pem"
        quiet("openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key)
        if issuer is None:
            quiet("openssl", "req", "-x509", "-new", "-key", key, "-days", "3", "-subj", f"/CN={subject}",
                  "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                  "-out", cert)
        else:
            csr = self.work / f"{name}.csr"
            quiet("openssl", "req", "-new", "-key", key, "-subj", f"/CN={subject}", "-out", csr)
            quiet("openssl", "x509", "-req", "-in", csr, "-CA", f"{issuer}.pem", "-CAkey", f"{issuer}.key",
                  "-CAcreateserial", "-days", "3", "-extfile", self.work / "ext.cnf", "-extensions", extensions,
                  "-out", cert)
        return cert

    def handler(self):
        kit = self

        class Authority(BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                time.sleep(kit.tsa_delay)
                if self.path.startswith("/broken"):
                    self.send_error(500, "no timestamps today")
                    return
                with tempfile.TemporaryDirectory(dir=kit.work) as scratch:
                    (Path(scratch) / "query").write_bytes(query)
                    reply = subprocess.run(
                        ["openssl", "ts", "-reply", "-config", kit.work / "tsa.cnf", "-queryfile",
                         Path(scratch) / "query", "-inkey", kit.work / "tsa.key", "-signer", kit.work / "tsa.pem",
                         "-chain", kit.work / "tsa.pem", "-out", Path(scratch) / "reply"], capture_output=True)
                    if reply.returncode != 0:
                        self.send_error(400, "bad query")
                        return
                    body = (Path(scratch) / "reply").read_bytes()
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        return Authority

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def args(self, **changes):
        """The command line of a token-signed package, with some options changed."""
        options = {"--sign": self.uri, "--pkcs11-module": SOFTHSM, "--certs": str(self.chain),
                   "--timestamp": self.tsa, "--password-file": str(self.pin_file)}
        options.update(changes)
        return [part for option, value in options.items() if value is not None for part in (option, value)]
