#!/usr/bin/env python3
"""What scripts/package refuses to pack, each with its reason: addresses the
launcher or browsers would refuse (and those browsers open, packed, with a
warning where only some do), unusable icons, a Linux launcher that needs
the system's libraries, and one built for another machine or page size
than its archive's.

Usage: package_refusals_test.py [SOURCE_DIR] [UNITTEST OPTIONS AND TESTS]
"""

import json
import shutil

from package_cases import ADDRESS, PackedCase, main, two_colour_png, zip_entries
from support.build import notices
from support.packaging import copy_tree, package


class RefusalTest(PackedCase):
    """Refused inputs name their reason and leave no archive."""

    def test_addresses_the_launcher_refuses_are_refused_with_its_text(self):
        _, invalid, bad_port, _ = notices(self.identity)
        # The launcher's own text, after English words naming its notice,
        # then the part at fault; each line of it the package's own.
        invalid = 'scripts/package: the launcher would refuse this address with its invalid address notice, "' + \
            invalid + '": '
        bad_port = 'scripts/package: the launcher would refuse this address with its invalid port notice, "' + \
            bad_port + '": '
        cases = [("ftp://192.0.2.7", invalid + "its scheme is 'ftp', and the launcher opens only http and https\n"
                  "scripts/package: hint: perhaps you meant https://192.0.2.7\n"),
                 ("http://192.0.2.7/game", invalid + "it has a path, '/game'\n"
                  "scripts/package: hint: the launcher needs the server's root: http://192.0.2.7\n"),
                 ("http://a.example\nhttp://b.example",
                  invalid + "it is more than one line; the file holds the address alone\n"),
                 ("", invalid + "the file holds no address\n"),
                 ("http://" + "a" * 256, invalid + "its host is longer than the 255 characters a host may have\n"),
                 ("http://192.0.2.7:0", bad_port + "its port, '0', is outside 1 to 65535\n"),
                 ("http://192.0.2.7:65536", bad_port + "its port, '65536', is outside 1 to 65535\n")]
        for address, text in cases:
            with self.subTest(address=address[:40]):
                out = self.tmp / "refused"
                result = package(self.tree, address, "--out", str(out))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertTrue(result.stderr.endswith(text), result.stderr)
                self.assertFalse((out / "launcher.zip").exists())

    def test_hosts_browsers_would_reject_are_refused_with_the_reason(self):
        cases = [("http://1.2.3.4.5", "read it as an IPv4 address, but it has more than four parts"),
                 ("http://a%2Fb", "the forbidden character '/' (after percent-decoding %2F)"),
                 ("http://a%40evil.example", "the forbidden character '@' (after percent-decoding %40)"),
                 ("http://%FF", "the host is not valid UTF-8 after percent-decoding"),
                 ("http://a\u00a0b", "the host holds U+00A0, a white-space character"),
                 ("https://[v1.fe80::a+b]", "browsers do not open IPvFuture addresses"),
                 # By the IDNA table of Chrome's and Edge's Unicode, kept in the repository.
                 ("http://a\u2024b", "U+2024 ONE DOT LEADER, which the IDNA table of Unicode 17.0"),
                 ("http://a\U0004fffdb", "U+4FFFD, which Unicode 17.0 does not assign")]
        for address, reason in cases:
            with self.subTest(address=address):
                out = self.tmp / "rejected"
                result = package(self.tree, address, "--out", str(out))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("scripts/package: browsers would reject this address: ", result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertFalse((out / "launcher.zip").exists())

    def test_hosts_browsers_open_still_pack(self):
        # U+04C0 is allowed by the IDNA table of Chrome's and Edge's Unicode,
        # though that of the build root's ICU (Unicode 15.0) disallows it.
        for address in ("https://game.example:8443", "http://192.0.2.7", "http://[::1]:8080", "http://пример.рф",
                        "http://0x7f.1", "http://a\u04c0b"):
            with self.subTest(address=address):
                out = self.tmp / "opened"
                result = package(self.tree, address, "--out", str(out))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(zip_entries(out / "launcher.zip")["server_address.txt"], (address + "\n").encode())

    def test_an_address_only_this_machine_reaches_packs_with_a_warning(self):
        # No address at all is the default, http://127.0.0.1:8080.
        cases = [(("http://0x7f.1",), "127.0.0.1", "address: http://0x7f.1\n"),
                 (("https://Localhost:8443",), "localhost", "address: https://Localhost:8443\n"),
                 ((), "127.0.0.1",
                  "address: http://127.0.0.1:8080 (none given: the default, for testing on this machine)\n")]
        for address, host, summary in cases:
            with self.subTest(address=address):
                out = self.tmp / "loopback"
                result = package(self.tree, *address, "--out", str(out))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr.count("warning:"), 1, result.stderr)
                self.assertIn(f"scripts/package: warning: only this machine can reach {host}, so players cannot: "
                              "a package for testing\n", result.stderr)
                self.assertIn(summary, result.stdout)

    def test_hosts_only_chrome_and_edge_open_pack_with_a_warning(self):
        # Chrome and Edge read a full-width percent sign as an escape and open
        # a.com; Firefox refuses the address: the package is made and the
        # operator told why.
        address = "http://\uff05\uff14\uff11.com"
        out = self.tmp / "warned"
        result = package(self.tree, address, "--out", str(out))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stderr, r"(?m)^scripts/package: warning: some browsers may reject this "
                                        r"address: the host holds U\+FF05 FULLWIDTH PERCENT SIGN, .*they open a\.com")
        self.assertEqual(zip_entries(out / "launcher.zip")["server_address.txt"], (address + "\n").encode())

    def test_unusable_icons_are_refused_with_the_reason(self):
        art = self.tmp / "bad-icons"
        art.mkdir()
        two_colour_png(art / "wide.png", 300, 200)
        two_colour_png(art / "small.png", 128, 128)
        (art / "notes.png").write_text("not a picture\n")
        good = art / "cut.png"
        two_colour_png(good, 300, 300)
        good.write_bytes(good.read_bytes()[:60])
        cases = [("wide.png", "300x200 px; the icon must be square"), ("small.png", "at least 256x256"),
                 ("notes.png", "is not a PNG image"), ("cut.png", "is not a readable PNG image"),
                 ("missing.png", "cannot read")]
        for name, reason in cases:
            with self.subTest(icon=name):
                out = self.tmp / "refused-icon"
                result = package(self.tree, ADDRESS, "--out", str(out), "--icon", str(art / name))
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stderr, rf"^scripts/package: --icon: .*{art / name}")
                self.assertIn(reason, result.stderr)
                self.assertFalse((out / "launcher.zip").exists())

    def test_a_linux_launcher_linked_to_the_systems_libraries_is_refused(self):
        # A copy whose shipped Linux build lost its static toolchain: the
        # launcher then needs glibc's loader and libc.so.6, which NixOS and
        # musl systems lack.
        tree = copy_tree(self.tree, self.tmp / "dynamic", build=True)
        presets = tree / "CMakePresets.json"
        settings = json.loads(presets.read_text())
        for preset in settings["configurePresets"]:
            if preset["name"] == "linux-release":
                del preset["toolchainFile"]
        presets.write_text(json.dumps(settings))
        shutil.rmtree(tree / "build" / "linux-release")
        out = self.tmp / "out-dynamic"
        result = package(tree, ADDRESS, "--out", str(out))
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("build/linux-release/launcher cannot ship as the Linux launcher: it needs a program "
                      "interpreter, /lib64/ld-linux-x86-64.so.2", result.stderr)
        self.assertIn("it needs the library libc.so.6", result.stderr)
        self.assertFalse(out.exists(), "nothing is packed")

    def test_a_linux_launcher_for_another_machine_or_page_size_than_its_archives_is_refused(self):
        # Copies whose release builds swapped toolchain files, and one whose
        # aarch64 launcher is aligned to 4 KiB pages, which the 16 and 64
        # KiB kernels of Asahi and RHEL cannot load.
        cases = [
            ("x86-64 in the arm64 archive", {"linux-arm64-release": "musl-x86_64.cmake"}, "",
             "build/linux-arm64-release/launcher cannot ship as the Linux launcher: it is built for x86-64 (ELF "
             "machine 62), and launcher-linux-arm64.tar.gz is for aarch64"),
            ("aarch64 in the x86-64 archive", {"linux-release": "musl-aarch64.cmake"}, "",
             "build/linux-release/launcher cannot ship as the Linux launcher: it is built for aarch64 (ELF "
             "machine 183), and launcher-linux.tar.gz is for x86-64"),
            ("aarch64 aligned to 4 KiB", {}, "4096",
             "build/linux-arm64-release/launcher cannot ship as the Linux launcher: its LOAD segment at 0x0 is "
             "aligned to 4096 bytes, less than the 65536 that kernels with 64 KiB pages need (link with -z "
             "max-page-size=65536)"),
        ]
        for name, toolchains, page_size, said in cases:
            with self.subTest(name):
                tree = copy_tree(self.tree, self.tmp / name.replace(" ", "-"), build=True)
                presets = tree / "CMakePresets.json"
                settings = json.loads(presets.read_text())
                for preset in settings["configurePresets"]:
                    if preset["name"] in toolchains:
                        preset["toolchainFile"] = "${sourceDir}/cmake/" + toolchains[preset["name"]]
                presets.write_text(json.dumps(settings))
                if page_size:
                    toolchain = tree / "cmake" / "musl-aarch64.cmake"
                    toolchain.write_text(toolchain.read_text().replace("-page-size=65536", f"-page-size={page_size}"))
                for preset in ("linux-release", "linux-arm64-release"):
                    shutil.rmtree(tree / "build" / preset)
                out = self.tmp / f"out-{name.replace(' ', '-')}"
                result = package(tree, ADDRESS, "--out", str(out))
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(said, result.stderr)
                self.assertFalse(out.exists(), "nothing is packed")


if __name__ == "__main__":
    main()
