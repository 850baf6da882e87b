#!/usr/bin/env python3
"""Photographs each of launcher.exe's notices as Wine on Xvfb draws it, with
openbox's caption bar, for the README. Run through scripts/screenshots.

Usage: notice_screenshots.py BUILD_DIR OUT_DIR
"""

import sys
from pathlib import Path

from support.build import said
from support.display import Display
from support.scratch import scratch_folder
from support.wine import NOTICE_BUTTONS, NoticeRun, Wine


def main(build: Path, out: Path):
    caption, query, missing, invalid, bad_port, refused = said(build)
    # (file, address, whether the shell opens http(s), the text the box should hold)
    notices = [
        ("missing-address.png", None, True, missing),
        ("invalid-address.png", b"ftp://192.0.2.7\n", True, invalid),
        ("invalid-port.png", b"http://192.0.2.7:65536\n", True, bad_port),
        ("refused-open.png", b"https://gra.example:8443\n", False, refused + "https://gra.example:8443" + query),
    ]
    out.mkdir(parents=True, exist_ok=True)
    with scratch_folder("screenshots") as tmp:
        display = wine = None
        try:
            (tmp / "home").mkdir()
            (tmp / "wine").mkdir()
            display = Display("800x600", home=tmp / "home", title_layout=NOTICE_BUTTONS)
            wine = Wine(tmp / "wine")
            wine.start()
            wine.install_helpers(build)
            for i, (name, address, opens, text) in enumerate(notices):
                wine.handle_urls(accept=opens)
                notice = NoticeRun(wine, display, build / "launcher.exe", wine.drive / f"shot{i}", address)
                try:
                    box = display.wait_for_window(caption)[0]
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


if __name__ == "__main__":
    main(Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve())
