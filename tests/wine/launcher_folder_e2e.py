#!/usr/bin/env python3
"""Where launcher.exe lives, under Wine: folders with spaces and Polish
letters, paths of 260 characters and more, a working directory elsewhere
with a decoy address file, and a DLL planted beside it that it must not load.

Usage: launcher_folder_e2e.py [BUILD_DIR] [UNITTEST OPTIONS AND TESTS]   (the Windows build folder)
"""

import shutil
from pathlib import Path

from launcher_case import EDGE, LauncherCase, main
from support import pe


def stand_in(importer: Path, planted: Path):
    """The first DLL that `importer` imports and `planted` can stand in for:
    one whose functions that it takes `planted` all exports; None if none."""
    imports, _ = pe.tables(pe.dump(importer))
    _, exports = pe.tables(pe.dump(planted))
    return next((dll.lower() for dll, functions in imports.items() if functions and functions <= exports), None)


class LauncherFolderE2E(LauncherCase):
    """The launcher's own folder and path, and what lies beside it."""

    # Where the launcher lives --------------------------------------------

    def test_folder_with_spaces_and_polish_letters(self):
        x86, _, _ = self.bases()
        self.browser(x86, EDGE)
        outcome = self.launch(self.install(self.case / "Gry" / "Zażółć gęślą", b"http://192.0.2.9\n"))
        self.assertEqual(outcome.starts[0]["args"][1:], ["--app=http://192.0.2.9" + self.config.said.query])

    def test_paths_of_260_characters_and_more(self):
        # The executable's own path may reach MAX_PATH and beyond (the buffer
        # for it grows until the path fits, twice over at 600); a path cut
        # short would name no address file. The address file's path passes
        # 260 in each case.
        for length in (259, 260, 600):
            with self.subTest(length=length):
                exe = self.install(self.long_folder(self.case / f"long{length}", length), b"http://192.0.2.10\n")
                self.assertEqual(len(self.wine.windows(exe)), length)
                outcome = self.launch(exe, cwd=self.case)
                self.assertEqual(outcome.notices, [])
                self.assertEqual([c["file"] for c in outcome.shell], ["http://192.0.2.10" + self.config.said.query])

    def test_working_directory_elsewhere_with_a_decoy(self):
        decoy = self.case / "elsewhere"
        decoy.mkdir()
        (decoy / "server_address.txt").write_bytes(b"http://198.51.100.1\n")
        outcome = self.launch(self.install(self.case / "app", b"http://192.0.2.11\n"), cwd=decoy)
        self.assertEqual([c["file"] for c in outcome.shell], ["http://192.0.2.11" + self.config.said.query])

    def test_planted_dll_beside_the_exe_is_never_loaded(self):
        # Planted under the name of a DLL that this Wine's user32 imports, so
        # that an unrestricted search would load it with user32; and under
        # imm32's, which user32 loads by name once it runs, by the process's
        # default search order, as a system DLL may load any other.
        planted = self.config.folder / "e2e" / "planted.dll"
        imported = stand_in(self.wine.drive / "windows" / "system32" / "user32.dll", planted)
        self.assertIsNotNone(imported, "user32 imports nothing the planted DLL exports all of")
        for name in (imported, "imm32.dll"):
            with self.subTest(dll=name):
                app = self.case / f"Downloads-{Path(name).stem}"
                exe = self.install(app, b"ftp://x\n")  # ends in a notice, so user32 is loaded
                shutil.copy(planted, app / name)
                shutil.copy(self.config.folder / "e2e" / "unsafe_loader.exe", app / "unsafe_loader.exe")
                prefer_planted = {"WINEDLLOVERRIDES": self.wine.env["WINEDLLOVERRIDES"] + f";{Path(name).stem}=n,b"}
                marker = app / f"{name}.loaded"
                outcome = self.launch(exe, extra_env=prefer_planted)
                self.assertFalse(marker.exists(), f"the launcher loaded the planted {name}")
                self.assert_notice(outcome, self.config.said.invalid)
                # The control: an ordinary load of user32 from that folder does
                # pick it up, so the check above can fail.
                self.wine.run([self.wine.windows(app / "unsafe_loader.exe")], extra_env=prefer_planted)
                self.assertTrue(marker.exists(), f"control: the planted {name} should load")


if __name__ == "__main__":
    main()
