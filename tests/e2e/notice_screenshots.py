#!/usr/bin/env python3
"""Photographs each of launcher.exe's notices as Wine on Xvfb draws it, with
openbox's caption bar, for the README. Run through scripts/screenshots.

Usage: notice_screenshots.py BUILD_DIR OUT_DIR
"""

import shutil
import sys
import tempfile
from pathlib import Path

from display_e2e import NOTICE_BUTTONS, Notice  # takes BUILD_DIR from argv
from launcher_e2e import BAD_PORT, CAPTION, INVALID, MISSING, QUERY, REFUSED, Wine
from support import Display  # on the path launcher_e2e set

# (file, address, whether the shell opens http(s), the text the box should hold)
NOTICES = [
    ("missing-address.png", None, True, MISSING),
    ("invalid-address.png", b"ftp://192.0.2.7\n", True, INVALID),
    ("invalid-port.png", b"http://192.0.2.7:65536\n", True, BAD_PORT),
    ("refused-open.png", b"https://gra.example:8443\n", False, REFUSED + "https://gra.example:8443" + QUERY),
]


def main(out: Path):
    out.mkdir(parents=True, exist_ok=True)
    tmp = Path(tempfile.mkdtemp(prefix="launcher-screenshots-"))
    display = wine = None
    try:
        (tmp / "home").mkdir()
        (tmp / "wine").mkdir()
        display = Display("800x600", home=tmp / "home", title_layout=NOTICE_BUTTONS)
        wine = Wine(tmp / "wine")
        wine.start()
        for i, (name, address, opens, text) in enumerate(NOTICES):
            wine.handle_urls(accept=opens)
            notice = Notice(wine, display, wine.drive / f"shot{i}", address)
            try:
                box = display.wait_for_window(CAPTION)[0]
                display.activate(box)  # as a player sees it: the box in front, focused
                display.screenshot(box, out / name)
                display.press_enter(box)
                notice.process.wait(10)
            finally:
                notice.end()
            shown = notice.notices()
            if [shown_text for _, shown_text, _, _ in shown] != [text]:
                raise SystemExit(f"{name}: expected the notice {text!r}, the launcher showed {shown!r}")
            print(f"{out / name}: {shown[0][1]} ({(out / name).stat().st_size} bytes)")
    finally:
        if wine is not None:
            wine.close()
        if display is not None:
            display.close()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main(Path(sys.argv[1]).resolve())
