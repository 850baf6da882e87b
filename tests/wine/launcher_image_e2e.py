#!/usr/bin/env python3
"""launcher.exe as a file: a 64-bit GUI program that imports only system
DLLs, with the one icon group Explorer shows, in five PNG sizes.

Usage: launcher_image_e2e.py [BUILD_DIR] [UNITTEST OPTIONS AND TESTS]   (the Windows build folder)
"""

import re
import subprocess
import unittest

from launcher_case import main
from support import pe
from support.build import Build
from support.pe import icon_images, png_size

class ExecutableImage(unittest.TestCase):
    config: Build  # the command line's, set by run_suite

    def test_pe32_plus_gui_with_only_system_imports(self):
        dumped = pe.dump(self.config.folder / "launcher.exe")
        self.assertRegex(dumped, r"Magic\s+020b\s+\(PE32\+\)")
        self.assertRegex(dumped, r"Subsystem\s+00000002\s+\(Windows GUI\)")
        imports, _ = pe.tables(dumped)
        self.assertEqual(sorted(name.lower() for name in imports), ["kernel32.dll", "msvcrt.dll"])

    def test_one_icon_group_with_five_png_sizes(self):
        exe = str(self.config.folder / "launcher.exe")
        listing = subprocess.run(["wrestool", "-l", exe], capture_output=True, text=True, check=True).stdout
        self.assertEqual(re.findall(r"--type=14 --name=(\S+)", listing), ["1"], "Explorer shows the first group")
        sizes = []
        for image in icon_images(exe):
            self.assertEqual(image[:8], b"\x89PNG\r\n\x1a\n")
            sizes.append(png_size(image))
        self.assertEqual(sizes, [(16, 16), (24, 24), (32, 32), (48, 48), (256, 256)])


if __name__ == "__main__":
    main()
