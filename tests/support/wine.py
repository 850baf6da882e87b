"""A throwaway 64-bit Wine prefix with its server kept running, ended with
every process in it however the suite ends; and what Wine's relay trace says
the launcher called."""

import atexit
import os
import re
import shutil
import signal
import subprocess
import sys
from pathlib import Path
from typing import NamedTuple

import psutil

from support.processes import QUIET, end_processes, interrupt_on_sigterm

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
    server = server_folder(prefix)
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


def server_folder(prefix: Path) -> Path:
    """Where wine_environment puts the server's socket folder for `prefix`."""
    return prefix.with_name(prefix.name + "-server")


def start_server(env: dict) -> None:
    """Starts a persistent wineserver for env's WINEPREFIX. Its output goes
    nowhere: a server that inherited the caller's stdout would hold a pipe
    such as `| tail` open for as long as it lives. Until end_prefix() the
    prefix is also ended when this process exits, or is terminated."""
    _running[env["WINEPREFIX"]] = env
    interrupt_on_sigterm()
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


@atexit.register
def _end_all() -> None:
    for env in list(_running.values()):
        end_prefix(env)




class Wine:
    """A prefix in `root`/prefix; started, it keeps its server running until
    close(). A suite, a tool and the benchmark each set one up through here."""

    def __init__(self, root: Path):
        self.root = root
        self.drive = root / "prefix" / "drive_c"
        self.env = wine_environment(root / "prefix")

    def start(self):
        # A persistent server saves each run the start of Wine's services.
        # wineboot once failed at once in CI, in one run of many, and said
        # nothing we kept: one more try in a fresh prefix, with what it said
        # the first time on stderr, so that a second look can tell why.
        failed = self._boot()
        if failed:
            print(f"wineboot failed once, trying a fresh prefix: {failed}", file=sys.stderr)
            prefix = Path(self.env["WINEPREFIX"])
            end_prefix(self.env)
            for folder in (prefix, server_folder(prefix)):
                shutil.rmtree(folder, ignore_errors=True)
            self.env = wine_environment(prefix)
            failed = self._boot()
        if failed:
            raise RuntimeError(f"wineboot could not set up the prefix: {failed}")

    def _boot(self) -> str | None:
        """None once the prefix is set up, else what wineboot said."""
        start_server(self.env)
        log = self.root / "wineboot.log"
        with open(log, "wb") as output:
            code = self.run(["wineboot", "-i"], stdout=output, stderr=output)
        if code == 0:
            return None
        return f"exit {code}\n" + log.read_text(errors="replace").strip()[-2000:]

    def install_helpers(self, build: Path):
        """The e2e helpers of `build` in C:\\e2e\\bin, and the relay trace of the
        calls the suites read (parse_trace, relay_calls)."""
        self.bin = self.drive / "e2e" / "bin"
        self.bin.mkdir(parents=True)
        for name in ("runner.exe", "record_args.exe"):
            shutil.copy(build / "e2e" / name, self.bin / name)
        self.reg("add", r"HKCU\Software\Wine\Debug", "/v", "RelayInclude", "/t", "REG_SZ",
                 "/d", ";".join(RELAYED))

    def run(self, args, extra_env=None, stdout=None, stderr=None, timeout=300):
        """The exit code of `args` run in the prefix; `stdout` and `stderr` are
        files, or nothing is kept."""
        env = dict(self.env, **(extra_env or {}))
        with open(os.devnull, "wb") as null:
            # Output goes to files: Wine services may hold pipes open.
            return subprocess.run(["wine", *args] if args[0] != "wineboot" else args, env=env,
                                  stdin=null, stdout=stdout or null, stderr=stderr or null,
                                  timeout=timeout).returncode

    def reg(self, *args):
        self.run(["reg", *args])

    def handle_urls(self, accept: bool):
        """Makes the recorder the http(s) "open" handler, or removes any."""
        for scheme in ("http", "https"):
            for hive in (r"HKLM\Software\Classes", r"HKCU\Software\Classes"):
                self.reg("delete", rf"{hive}\{scheme}", "/f")
            if accept:
                command = f'"{self.windows(self.bin / "record_args.exe")}" "%1"'
                self.reg("add", rf"HKLM\Software\Classes\{scheme}\shell\open\command", "/ve", "/d", command, "/f")

    def windows(self, path: Path) -> str:
        return "C:\\" + str(path.relative_to(self.drive)).replace("/", "\\")

    def close(self):
        end_prefix(self.env)

    @classmethod
    def for_class(cls, case, root: Path) -> "Wine":
        """A started prefix in `root` for the suite class `case`, closed once
        the class is done, or its set-up has failed half-way."""
        wine = cls(root)
        case.addClassCleanup(wine.close)
        wine.start()
        return wine


# What the launcher called ---------------------------------------------------

# The calls a relay trace shows: what the launcher shows the player, and the
# set-up calls whose arguments Wine runs alike whatever they are, so that a
# suite can only read them (relay_calls). Named without their DLL, a call
# is traced wherever Wine implements it (CoInitializeEx is combase's).
RELAYED = ("user32.MessageBoxW", "shell32.ShellExecuteW", "CoInitializeEx", "UpdateProcThreadAttribute",
           "CreateProcessW", "LoadLibraryExW")


def decode_wine_string(text: str) -> str:
    """Undoes Wine's escaping in a trace: \\HHHH for UTF-16 units beyond ASCII."""
    units = []
    i = 0
    while i < len(text):
        if text[i] == "\\":
            m = re.match(r"[0-9a-fA-F]{4}", text[i + 1:i + 5])
            if m:
                units.append(int(m.group(0), 16))
                i += 5
                continue
            units.append(ord({"n": "\n", "r": "\r", "t": "\t"}.get(text[i + 1], text[i + 1])))
            i += 2
        else:
            units.append(ord(text[i]))
            i += 1
    return b"".join(u.to_bytes(2, "little") for u in units).decode("utf-16-le", "surrogatepass")


STRING = r'(?:[0-9a-f]+ L"((?:[^"\\]|\\.)*)"|(0+))'


# One argument as the relay trace shows it: its value, and for a string what
# it holds, cut short with "..." when long.
ARGUMENT = r'([0-9a-f]+)(?: L"((?:[^"\\]|\\.)*)"(?:\.\.\.)?)?'


class RelayCall(NamedTuple):
    thread: int
    at: int  # where in the trace
    values: list  # each argument's value, a string's address for a string
    strings: list  # each argument's string, or None


def relay_calls(trace: str, function: str) -> list[RelayCall]:
    """Each call of `function`, from whichever DLL, in the trace's order."""
    calls = []
    for m in re.finditer(r"^([0-9a-f]+):Call \w+\." + re.escape(function) + r"\(((?:" + ARGUMENT + r",?)*)\)",
                         trace, re.M):
        arguments = list(re.finditer(ARGUMENT, m.group(2)))
        calls.append(RelayCall(int(m.group(1), 16), m.start(), [int(a.group(1), 16) for a in arguments],
                               [None if a.group(2) is None else decode_wine_string(a.group(2)) for a in arguments]))
    return calls


def parse_trace(trace: str):
    notices, shell = [], []
    for m in re.finditer(r"Call user32\.MessageBoxW\(([0-9a-f]+)," + STRING + "," + STRING + r",([0-9a-f]+)\)", trace):
        text = None if m.group(3) else decode_wine_string(m.group(2))
        caption = None if m.group(5) else decode_wine_string(m.group(4))
        notices.append((int(m.group(1), 16), text, caption, int(m.group(6), 16)))
    calls = re.finditer(r"Call shell32\.ShellExecuteW\(([0-9a-f]+)," + STRING + "," + STRING
                        + r",([0-9a-f]+),([0-9a-f]+),([0-9a-f]+)\)", trace)
    results = re.findall(r"Ret  shell32\.ShellExecuteW\(\) retval=([0-9a-f]+)", trace)
    for m, result in zip(calls, results):
        shell.append(dict(owner=int(m.group(1), 16), operation=decode_wine_string(m.group(2)),
                          file=decode_wine_string(m.group(4)), parameters=int(m.group(6), 16),
                          # An INT: Wine shows its whole 64-bit slot, whose upper half the
                          # caller need not clear and Windows does not read.
                          directory=int(m.group(7), 16), show=int(m.group(8), 16) & 0xFFFFFFFF,
                          result=int(result, 16)))
    return notices, shell


# A notice on a real display ------------------------------------------------

# A close button only, as on a Windows message box: the room the other two
# would take keeps a narrow box's caption whole.
NOTICE_BUTTONS = "NLC"


class NoticeRun:
    """One launcher.exe run on `display` (a Display), left running behind its box."""

    def __init__(self, wine: Wine, display, launcher: Path, case: Path, address):
        app = case / "app"
        app.mkdir(parents=True)
        shutil.copy(launcher, app / "launcher.exe")
        if address is not None:
            (app / "server_address.txt").write_bytes(address)
        env = dict(wine.env, DISPLAY=display.name, WINEDEBUG="+relay",
                   # Wine's desktop process draws nothing we look at, but a
                   # window needs it on a real display.
                   WINEDLLOVERRIDES=wine.env["WINEDLLOVERRIDES"].replace("explorer.exe=d;", ""))
        self.trace = case / "trace.txt"
        # Started straight from wine, not through runner.exe: the runner would
        # also wait for Wine's desktop process, which outlives the launcher.
        # The fresh prefix has no browsers, so none needs hiding.
        with open(self.trace, "wb") as trace:
            self.process = subprocess.Popen(["wine", wine.windows(app / "launcher.exe")], cwd=app, env=env,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=trace)

    def notices(self):
        return parse_trace(self.trace.read_text(errors="replace"))[0]

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
