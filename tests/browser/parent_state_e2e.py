#!/usr/bin/env python3
"""The states a parent (a file manager, a game library, a script) may leave
to the Linux launcher on a virtual X display: stderr a broken pipe, SIGCHLD
ignored, signals ignored or blocked, standard streams closed, stray
descriptors open; each run ends in one start or one notice, and what it
starts has default signals and inherits only /dev/null.

Usage: parent_state_e2e.py [RELEASE_DIR [DEVELOPERS_DIR]] [UNITTEST OPTIONS AND TESTS]
"""

import os
import re
import shutil
import subprocess
import sys
import time

from player import XSessionCase, main
from support.processes import wait_for


class ParentStateOnX(XSessionCase):
    """Recording stand-ins for what the launcher starts, run after a parent's state."""

    def test_whatever_started_it_each_run_ends_in_one_start_or_one_notice(self):
        said = self.config.release.said
        # What a parent (a file manager, a game library, a script) may leave to
        # the launcher, and what each run must still end in. Every program the
        # launcher starts is a stand-in that records its own signal state and
        # descriptors; it reads them with shell builtins, since a forked
        # command would show its own.
        everything = ["browser", "xdg-open", "dialog"]
        cases = [
            # name, the parent's state, programs on PATH, xdg-open's answer,
            # what is recorded in order, whether the dialog is a real one
            ("stderr a broken pipe", dict(stderr="broken"), ["xdg-open", "dialog"], 4, ["xdg-open", "dialog"], True),
            ("SIGCHLD ignored, xdg-open opens", dict(ignore="CHLD"), ["xdg-open", "dialog"], 0, ["xdg-open"], False),
            ("SIGCHLD ignored, xdg-open refuses", dict(ignore="CHLD"), ["xdg-open", "dialog"], 4,
             ["xdg-open", "dialog"], False),
            ("signals ignored and blocked", dict(ignore="INT,QUIT,HUP,PIPE,TERM", block="TERM,USR1"), everything, 0,
             ["browser"], False),
            ("std fds closed", dict(close_std=True), everything, 0, ["browser"], False),
            ("extra fds open", dict(extra_fds=True), everything, 0, ["browser"], False),
        ]
        launcher = self.install()
        environment = self.environment("")
        url = f"{self.server.address}{said.query}"
        notice = f"{said.caption}: {said.refused}{url}"
        for number, (name, state, programs, answer, expected, real_dialog) in enumerate(cases):
            with self.subTest(name):
                record = self.case / f"record-{number}"
                tools = self.stand_ins(record, programs, answer, real_dialog)
                run = self.start_from_parent(launcher, dict(environment, PATH=str(tools)), **state)
                if real_dialog:

                    def dialog_or_end():
                        """the notice's window, or the launcher's end"""
                        return self.display.search("--name", f"^{re.escape(said.caption)}$") or run.poll() is not None

                    shown = wait_for(dialog_or_end, 30)
                    if shown is not True:
                        self.display.x("xdotool", "windowfocus", "--sync", shown[0])
                        self.display.x("xdotool", "key", "Return")
                out, err = run.communicate(timeout=30)
                self.assertEqual(run.returncode, 0, err)

                def recorded():
                    """the starts recorded (a detached browser may write after the launcher ended)"""
                    return record.exists() and len(record.read_text().splitlines()) >= len(expected)

                if expected[-1] == "browser":
                    wait_for(recorded, 10)
                else:
                    time.sleep(0.5)  # nothing more is to come, and nothing does
                starts = [line.split("\t") for line in (record.read_text().splitlines() if record.exists() else [])]
                self.assertEqual([start[0] for start in starts], expected)
                for program, ignored, blocked, descriptors, argument in starts:
                    self.assertEqual((int(ignored, 16), int(blocked, 16)), (0, 0),
                                     f"{program} starts with default signals, none blocked")
                    self.assertEqual(descriptors, "0:null 1:null 2:null", f"{program} inherits nothing")
                    self.assertEqual(argument, notice.split(": ", 1)[1] if program == "dialog" else
                                     f"--app={url}" if program == "browser" else url)
                if state.get("stderr") != "broken":
                    self.assertEqual(err, f"{notice}\n" if "dialog" in expected else "")

    def stand_ins(self, record, programs, answer, real_dialog):
        """A PATH folder of recording stand-ins for the browser, xdg-open and
        the dialog; each appends one line: its name, SigIgn, SigBlk, its
        descriptors below 10 (/dev/null shown as null) and its last argument."""
        tools = self.case / f"bin-{record.name}"
        tools.mkdir()
        commands = {"browser": ("chromium", "exit 0"), "xdg-open": ("xdg-open", f"exit {answer}"),
                    "dialog": ("zenity", f"exec {shutil.which('zenity')} \"$@\"" if real_dialog else "exit 0")}
        for program in programs:
            file, then = commands[program]
            (tools / file).write_text(f"""#!/bin/sh
while read -r key value; do
  case $key in SigIgn:) ignored=$value ;; SigBlk:) blocked=$value ;; esac
done < /proc/$$/status
descriptors=
for fd in 0 1 2 3 4 5 6 7 8 9; do
  if [ /proc/$$/fd/$fd -ef /dev/null ]; then descriptors="$descriptors $fd:null"
  elif [ -e /proc/$$/fd/$fd ]; then descriptors="$descriptors $fd"; fi
done
for last; do :; done
last=${{last#--text=}}
printf '%s\\t%s\\t%s\\t%s\\t%s\\n' {program} "$ignored" "$blocked" "${{descriptors# }}" "$last" >> {record}
{then}
""")
            (tools / file).chmod(0o755)
        return tools

    def start_from_parent(self, launcher, environment, ignore="", block="", close_std=False, extra_fds=False,
                          stderr=None):
        """The launcher, exec'd by a parent that leaves it the given state."""
        parent = ("import os, signal, sys\n"
                  "ignore, block, close_std, launcher = sys.argv[1:]\n"
                  # Python's own SIGPIPE choice is undone; its ignored SIGXFSZ
                  # stays, as any Python program leaves it to what it starts.
                  "signal.signal(signal.SIGPIPE, signal.SIG_DFL)\n"
                  "for name in filter(None, ignore.split(',')):\n"
                  "    signal.signal(getattr(signal, 'SIG' + name), signal.SIG_IGN)\n"
                  "signal.pthread_sigmask(signal.SIG_BLOCK,\n"
                  "                       [getattr(signal, 'SIG' + name) for name in filter(None, block.split(','))])\n"
                  "if close_std == '1':\n"
                  "    for fd in (0, 1, 2):\n"
                  "        os.close(fd)\n"
                  "os.execv(launcher, [launcher])\n")
        extra = []
        if extra_fds:
            reader, writer = os.pipe()
            extra = [reader, writer, os.open(self.case, os.O_RDONLY)]
        broken = None
        if stderr == "broken":
            reader, broken = os.pipe()
            os.close(reader)
        try:
            return subprocess.Popen([sys.executable, "-c", parent, ignore, block, "1" if close_std else "",
                                     str(launcher)], env=environment, cwd=self.case,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=broken if broken is not None else subprocess.PIPE, text=True,
                                    pass_fds=extra)
        finally:
            for fd in extra + ([broken] if broken is not None else []):
                os.close(fd)


if __name__ == "__main__":
    main()
