#!/usr/bin/env python3
"""The build root's bookkeeping on a stand-in root that holds little more
than dpkg's list of packages, nothing made, exported or unpacked: the lock
moved on, the note on a root unlike the lock, whether a root is whole and
when one is made, a command's way into it and into a root that holds a
static busybox alone, an import refused, and the build record. In seconds.

Usage: build_root_stand_in_test.py [SOURCE_DIR] [UNITTEST OPTIONS AND TESTS]
"""

import contextlib
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import unittest
from pathlib import Path
from unittest import mock

from buildroot import __main__ as entry, buildinfo, inside, lock as locks, root as roots, rootfile
from root_cases import LOCK, field, main
from support.processes import QUIET
from support.scratch import test_folder


class StandInRootTest(unittest.TestCase):
    """The lock moved on, the note on a root unlike the lock, whether a root
    is whole and when one is made, a command's way into it, an import
    refused and the build record, on a stand-in root that holds little more
    than dpkg's list of packages: nothing is made, exported or unpacked. A
    command is also run in a root that holds a static busybox alone."""

    def setUp(self):
        self.tmp = test_folder(self, "stand-in-root")
        self.root = self.tmp / "root"
        dpkg = self.root / "var" / "lib" / "dpkg"
        (dpkg / "info").mkdir(parents=True)
        (dpkg / "updates").mkdir()
        states = [(name, version, "install ok installed") for name, version in self.INSTALLED.items()]
        states += [(name, version, status) for name, (version, status) in self.UNFINISHED.items()]
        (dpkg / "status").write_text("".join(
            f"Package: {name}\nStatus: {status}\nVersion: {version}\nArchitecture: amd64\n"
            f"Maintainer: x\nDescription: x\n\n" for name, version, status in states))
        self.lock_path = self.tmp / "toolchain.lock"
        self.lock_path.write_text(LOCK.format(sha="0" * 64))

    INSTALLED = {"python3.11": "3.11.2-6+deb12u9", "libstdc++-12-dev": "12.2.0-14+deb12u2",
                 "zlib1g": "1:1.2.13.dfsg-1+deb12u1", "g++": "4:12.2.0-3"}
    # In dpkg's list, but not installed: unpacked and never configured, cut
    # short while unpacking or configuring, removed with its configuration kept.
    UNFINISHED = {"cmake": ("3.25.1-1", "install ok unpacked"),
                  "binutils": ("2.40-2", "install reinstreq half-installed"),
                  "musl-dev": ("1.2.3-1", "install ok half-configured"),
                  "make": ("4.3-4.1", "deinstall ok config-files")}

    def mark(self, origin: str) -> None:
        (self.root / roots.MARKER).write_text(f"Origin: {origin}\nMade: 20261217T120000Z\n")

    def test_moving_the_lock_on_takes_the_moment_only_from_a_root_made_from_the_mirror(self):
        for origin, moment in [("mirror http://deb.debian.org/debian", "20261217T120000Z"),
                               ("snapshot https://snapshot.debian.org 20261201T000000Z", "20261201T000000Z"),
                               (f"file sha256 {'0' * 64}", "20261201T000000Z")]:
            with self.subTest(origin=origin):
                self.lock_path.write_text(LOCK.format(sha="0" * 64))
                self.mark(origin)
                with mock.patch.object(entry, "root_file", return_value="b" * 64):
                    entry.write_lock(locks.read(self.lock_path), self.root)
                lock = locks.read(self.lock_path)
                self.assertEqual((lock.snapshot, lock.root_sha256), (moment, "b" * 64))
                self.assertEqual(lock.pins["libstdc++-12-dev"], "12.2.0-14+deb12u2")

    def test_moving_the_lock_on_is_refused_while_the_root_has_not_installed_a_pinned_package(self):
        self.mark("mirror http://deb.debian.org/debian")
        self.lock_path.write_text(LOCK.format(sha="0" * 64) + "cmake=3.25.1-1  the generator\n"
                                  "musl-dev=1.2.3-1  the C library\nmingw-w64-common=10.0.0-3  the Windows headers\n")
        before = self.lock_path.read_bytes()
        with mock.patch.object(entry, "root_file", return_value="b" * 64) as export:
            with self.assertRaises(locks.LockError) as refused:
                entry.write_lock(locks.read(self.lock_path), self.root)
        self.assertEqual(str(refused.exception),
                         f"the build root in {self.root} has not installed what toolchain.lock pins: cmake, musl-dev, "
                         "mingw-w64-common; toolchain.lock is as it was (to make the root afresh and move the lock "
                         "on: 'scripts/build-root --fresh --write-lock')")
        self.assertEqual(self.lock_path.read_bytes(), before)
        export.assert_not_called()

    def test_the_note_on_a_root_unlike_the_lock_offers_only_ways_that_exist(self):
        debian = "https://snapshot.debian.org"
        # The last two: LAUNCHER_SNAPSHOT= has turned the snapshot archive off.
        for sha, snapshot, archive, ways in [("0" * 64, "20261201T000000Z", debian, ["--import FILE", "--fresh"]),
                                             ("", "20261201T000000Z", debian, ["--fresh"]),
                                             ("0" * 64, "", debian, ["--import FILE"]),
                                             ("", "", debian, []),
                                             ("", "20261201T000000Z", "http://127.0.0.1:3142", ["--fresh"]),
                                             ("0" * 64, "20261201T000000Z", "", ["--import FILE"]),
                                             ("", "20261201T000000Z", "", [])]:
            with self.subTest(sha=sha, snapshot=snapshot, archive=archive):
                lock = locks.Lock(self.lock_path, suite="bookworm", snapshot=snapshot, root_sha256=sha,
                                  pins={"libstdc++-12-dev": "12.2.0-14+deb12u1"})
                with mock.patch.object(sys, "stderr", new=io.StringIO()) as said, \
                        mock.patch.object(roots, "SNAPSHOT", archive):
                    entry.note_drift(lock, self.root)
                self.assertIn("libstdc++-12-dev: toolchain.lock has 12.2.0-14+deb12u1, the root has "
                              "12.2.0-14+deb12u2", said.getvalue())
                for way in ("--import FILE", "--fresh"):
                    self.assertEqual(way in said.getvalue(), way in ways, said.getvalue())
                self.assertEqual(f"snapshot archive ({archive})" in said.getvalue(), "--fresh" in ways)
                self.assertEqual("For that toolchain exactly" in said.getvalue(), bool(ways))

    def test_a_package_dpkg_has_not_finished_with_is_not_installed(self):
        self.assertEqual(roots.versions(self.root), self.INSTALLED)
        self.assertEqual(roots.versions(self.root, [*self.UNFINISHED, "zlib1g"]),
                         {"zlib1g": self.INSTALLED["zlib1g"]})
        pins = {name: version for name, (version, _) in self.UNFINISHED.items()}
        lock = locks.Lock(self.lock_path, suite="bookworm", pins=pins)
        self.assertEqual(roots.drift(lock, self.root), [f"{name}: toolchain.lock has {version}, the root has nothing"
                                                        for name, version in pins.items()])
        record = dict(buildinfo.fields(lock, self.root, ("launcher", "1.0"), self.tmp, [], root_file="0" * 64))
        self.assertEqual(record["Build-Root-Versions-Match-Lock"], "no")
        self.assertNotRegex(record["Installed-Build-Depends"], "cmake|binutils|musl-dev|make")

    def test_a_root_is_whole_while_every_file_dpkg_installed_is_as_it_was(self):
        # dpkg --verify exits 0 whatever it finds: its lines decide.
        tool, notes = self.root / "usr/bin/g++", self.root / "usr/share/doc/g++/README"
        (self.root / "var/lib/dpkg/info/g++.list").write_text("/usr/bin/g++\n/usr/share/doc/g++/README\n")
        (self.root / "var/lib/dpkg/info/g++.md5sums").write_text(
            f"{rootfile.hashlib.md5(b'cc1plus').hexdigest()}  usr/bin/g++\n"
            f"{rootfile.hashlib.md5(b'notes').hexdigest()}  usr/share/doc/g++/README\n")
        for case, damage, packages, whole in [
                ("as made", lambda: None, ["g++"], True),
                ("its making cut short", (self.root / roots.MARKER).unlink, ["g++"], False),
                ("a toolchain file changed", lambda: tool.write_bytes(b"cc1plux"), ["g++"], False),
                ("a toolchain file gone", tool.unlink, ["g++"], False),
                ("its documentation gone", notes.unlink, ["g++"], True),
                ("a package of the lock's never installed", lambda: None, ["g++", "mingw-w64-common"], False)]:
            with self.subTest(case):
                for path, content in ((tool, b"cc1plus"), (notes, b"notes")):
                    path.parent.mkdir(parents=True, exist_ok=True)
                    path.write_bytes(content)
                self.mark("mirror http://deb.debian.org/debian")
                damage()
                self.assertEqual(roots.intact(self.root, packages), whole)

    def test_a_root_is_made_when_asked_or_not_whole_and_from_the_snapshot_archive_first(self):
        place = self.tmp / "roots" / "bookworm-amd64"
        place.mkdir(parents=True)
        packages, pins, moment = ["cmake", "g++"], {"cmake": "3.25.1-1"}, "20261201T000000Z"
        exact = ["cmake=3.25.1-1", "g++"]
        # fresh, whole, the archive reachable, pins, each making's outcome: what was made from where, what was said
        for fresh, whole, reachable, pinned, outcomes, made, said in [
                (False, True, True, pins, [], [], ""),
                (True, True, True, pins, [True], [(exact, "snapshot")], ""),
                (False, False, True, pins, [True], [(exact, "snapshot")], "damaged or half made"),
                (False, False, True, pins, [False, True], [(exact, "snapshot"), (packages, "mirror")],
                 "the snapshot archive did not give the lock's versions; taking the mirror's"),
                (False, False, False, pins, [True], [(packages, "mirror")], "damaged or half made"),
                (False, False, True, None, [True], [(packages, "mirror")], "damaged or half made"),
                (True, False, False, pins, [False], [(packages, "mirror")], "could not make the bookworm build root")]:
            with self.subTest(fresh=fresh, whole=whole, reachable=reachable, pinned=pinned, outcomes=outcomes):
                with mock.patch.object(roots, "turn", contextlib.nullcontext), \
                        mock.patch.object(roots, "intact", return_value=whole), \
                        mock.patch.object(roots, "snapshot_reachable", return_value=reachable), \
                        mock.patch.object(roots, "make", side_effect=outcomes) as make, \
                        mock.patch.object(sys, "stderr", new=io.StringIO()) as stderr:
                    try:
                        self.assertEqual(roots.ensure("bookworm", place, packages, fresh=fresh, snapshot=moment,
                                                      pins=pinned), place)
                        ended = ""
                    except SystemExit as error:
                        ended = str(error)
                self.assertEqual([(call.args[2], call.args[4].split()[0]) for call in make.call_args_list], made)
                for call in make.call_args_list:
                    self.assertEqual(call.args[3], roots.snapshot_sources(moment, "bookworm")
                                     if call.args[4].startswith("snapshot") else roots.mirror_sources("bookworm"))
                if said:
                    self.assertIn(said, stderr.getvalue() + ended)
                else:
                    self.assertEqual(stderr.getvalue() + ended, "")
                self.assertEqual(bool(ended), outcomes[-1:] == [False])

    def test_a_command_reaches_the_root_with_its_arguments_and_settings_whole(self):
        # Arguments that look like the entry point's own, and a setting that holds '='.
        argv = ["sh", "-c", 'printf "%s" "$@"', "--", "--env", "A=b"]
        settings = {"PYTHONPATH": "/src/scripts/lib", "CFLAGS": "-DNAME=1"}
        # The build root's own (its line as it always was), and every
        # option a whole system takes, read-only with a folder in /tmp.
        for options, flags in [({}, []),
                               (dict(system=True, at="/tmp/game", shared=(self.tmp / "a", self.tmp / "b"),
                                     read_only=True),
                                ["--system", "--read-only", "--at", "/tmp/game", "--share", str(self.tmp / "a"),
                                 "--share", str(self.tmp / "b")])]:
            with self.subTest(options=options):
                line = inside.command(self.root, self.tmp, argv, environment=settings, **options)
                start = line.index("-m")
                self.assertEqual(line[start + 1:start + 5], ["buildroot", "enter", str(self.root), str(self.tmp)])
                self.assertEqual([part for part in line[start + 5:line.index("--", start)] if part != "--env"],
                                 [*(f"{key}={value}" for key, value in settings.items()), *flags])
                with mock.patch.object(inside, "enter", side_effect=SystemExit(0)) as enter, \
                        self.assertRaises(SystemExit):
                    entry.main(line[start + 2:])
                enter.assert_called_once_with(self.root, self.tmp, argv, settings, **options)

    def small_root(self) -> tuple:
        """A root that holds only a static busybox and the folders a root is
        entered with, and a checkout of one file."""
        if not os.path.isfile("/bin/busybox"):
            self.fail("this test needs Debian's static busybox (/bin/busybox, package busybox-static)")
        small, checkout = self.tmp / "small", self.tmp / "checkout"
        for folder in ("bin", "dev", "proc", "sys", "run", "tmp", "etc", "src"):
            (small / folder).mkdir(parents=True)
        shutil.copy("/bin/busybox", small / "bin" / "busybox")
        (small / "bin" / "sh").symlink_to("busybox")
        checkout.mkdir()
        (checkout / "CMakeLists.txt").write_text("project(x)\n")
        return small, checkout

    def test_a_command_in_a_root_starts_in_the_checkout_with_the_settings_it_is_given(self):
        small, checkout = self.small_root()
        show = ["/bin/busybox", "sh", "-c", 'pwd; ls; echo "$HOME|$PATH|$LANG|${LAUNCHER_HOST_ONLY-unset}"']
        defaults = f"/tmp|{inside.PATH}|C.UTF-8|unset"
        mine = {"HOME": "/root", "PATH": "/opt/bin:/bin", "LANG": "pl_PL.UTF-8"}
        # The build root's way in, at /src; a folder of the root's /tmp, as
        # the systems suite has; one the root lacks, as scripts/in-debian's.
        for at, settings, said in [(roots.SOURCE, {}, defaults),
                                   (roots.SOURCE, mine, "/root|/opt/bin:/bin|pl_PL.UTF-8|unset"),
                                   ("/tmp/game", {"HOME": "/root"}, f"/root|{inside.PATH}|C.UTF-8|unset"),
                                   ("/work/launcher", {}, defaults)]:
            with self.subTest(at=at, settings=settings):
                line = inside.command(small, checkout, show, environment=settings, at=at)
                done = subprocess.run(line, capture_output=True, text=True, timeout=60,
                                      env=dict(os.environ, LAUNCHER_HOST_ONLY="1"))
                self.assertEqual((done.returncode, done.stdout.splitlines()), (0, [at, "CMakeLists.txt", said]),
                                 done.stderr)

    def test_a_root_entered_read_only_keeps_its_own_files_and_lets_what_is_mounted_be_written(self):
        small, checkout = self.small_root()
        try_writes = ["/bin/busybox", "sh", "-c",
                      "for place in / /bin /tmp /src; do touch $place/written 2>/dev/null && echo $place; done"]
        for read_only, written in [(False, ["/", "/bin", "/tmp", "/src"]), (True, ["/tmp", "/src"])]:
            with self.subTest(read_only=read_only):
                done = subprocess.run(inside.command(small, checkout, try_writes, read_only=read_only),
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual((done.returncode, done.stdout.split()), (0, written), done.stderr)
                self.assertEqual((small / "written").exists(), not read_only)
                self.assertTrue((checkout / "written").exists())
                for place in (small / "written", small / "bin" / "written", checkout / "written"):
                    place.unlink(missing_ok=True)

    def test_a_whole_system_gives_a_signals_end_as_a_shell_does(self):
        if os.getuid() != 0:
            self.skipTest("a root is entered as a whole system only as root")
        small, checkout = self.small_root()
        # Not SIGKILL: unshare (util-linux 2.38) passes a child's signal on by
        # raising it on itself, which it cannot do with that one, and exits 1.
        for script, status in [("exit 3", 3), ("kill -TERM $$", 128 + signal.SIGTERM),
                               ("kill -HUP $$", 128 + signal.SIGHUP)]:
            with self.subTest(script):
                self.assertEqual(entry.main(["system", str(small), str(checkout), "--", "/bin/sh", "-c", script]),
                                 status)

    def release_record(self, name: str, sha: str, suite: str = "bookworm") -> Path:
        record = self.tmp / name
        record.write_text(f"Format: 1.0\nBuild-Suite: {suite}\nBuild-Root-File-Sha256: {sha}\n"
                          "Checksums-Sha256:\n 00 1 launcher.zip\n")
        return record

    def test_a_root_file_is_refused_unless_the_lock_or_the_release_names_it(self):
        file = self.tmp / "root.tar.gz"
        file.write_bytes(b"not the root")
        found = rootfile.sha256(file)
        other = self.release_record("other.buildinfo", "1" * 64)
        elsewhere = self.release_record("bullseye.buildinfo", found, suite="bullseye")
        for sha, release, said in [
                ("", None, "toolchain.lock names no root file (root-sha256), so {file} can only be a release's: "
                           "'scripts/build-root --import FILE --release ITS.buildinfo'; the build root is as it was"),
                ("0" * 64, None, f"{file} is not the root file toolchain.lock names: its sha256 is {found}, the "
                                 f"lock's is {'0' * 64}; the build root is as it was (a release's own root file is "
                                 "imported with its record: --import FILE --release ITS.buildinfo)"),
                ("0" * 64, other, f"{file} is neither the root file toolchain.lock names nor {other}'s: its sha256 "
                                  f"is {found}, the lock's is {'0' * 64}, the release's is {'1' * 64}; the build "
                                  "root is as it was (import the file with one of those)"),
                ("", other, f"{file} is neither the root file toolchain.lock names nor {other}'s: its sha256 is "
                            f"{found}, the lock names none, the release's is {'1' * 64}; the build root is as it "
                            "was (import the file with one of those)"),
                (found, elsewhere, f"{elsewhere} is a release built in a bullseye root; toolchain.lock's root is "
                                   "bookworm: the build root is as it was")]:
            with self.subTest(sha=sha, release=release), mock.patch.object(roots, "ROOTS", self.tmp / "roots"):
                lock = locks.Lock(self.lock_path, suite="bookworm", root_sha256=sha)
                with self.assertRaises(SystemExit) as refused:
                    entry.import_root(lock, file, release)
                self.assertEqual(str(refused.exception), said.format(file=file))
                self.assertFalse((self.tmp / "roots").exists())

    def test_a_root_file_the_lock_or_the_release_names_is_unpacked_with_its_sha256_kept(self):
        file = self.tmp / "root.tar.gz"
        file.write_bytes(b"the root")
        found = rootfile.sha256(file)
        for sha, release in [(found, None), ("0" * 64, self.release_record("release.buildinfo", found)),
                             ("", self.release_record("release.buildinfo", found))]:
            with self.subTest(sha=sha, release=release), \
                    mock.patch.object(roots, "turn", contextlib.nullcontext), \
                    mock.patch.object(roots, "temporary_beside", return_value=self.tmp / "fresh"), \
                    mock.patch.object(roots, "privileged", return_value=subprocess.CompletedProcess([], 0)) as run, \
                    mock.patch.object(rootfile, "tree", return_value="f" * 64), \
                    mock.patch.object(roots, "mark") as mark, mock.patch.object(roots, "replace") as replace:
                entry.import_root(locks.Lock(self.lock_path, suite="bookworm", root_sha256=sha), file, release)
                self.assertEqual(run.call_args.args[0][-2:], [file, self.tmp / "fresh"])
                mark.assert_called_once_with(self.tmp / "fresh", f"Origin: file sha256 {found}\n"
                                             f"Root-File-Sha256: {found}\nRoot-File-Tree: {'f' * 64}\n")
                replace.assert_called_once_with(self.tmp / "fresh", roots.folder("bookworm"))

    def test_a_release_record_that_names_no_root_file_is_refused_in_a_line(self):
        file = self.tmp / "root.tar.gz"
        file.write_bytes(b"the root")
        older = self.tmp / "older.buildinfo"
        older.write_text("Format: 1.0\nBuild-Suite: bookworm\nBuild-Root-Matches-Lock: yes\n")
        for release, said in [(older, f"{older} names no root file (Build-Root-File-Sha256): it is not a "
                                      "launcher.buildinfo, or one written before releases named their root file"),
                              (self.tmp / "gone.buildinfo", f"cannot read the build record {self.tmp}/gone.buildinfo: "
                                                            "No such file or directory"),
                              (self.tmp, f"cannot read the build record {self.tmp}: Is a directory")]:
            with self.subTest(release=release):
                with self.assertRaises(buildinfo.BuildinfoError) as refused:
                    entry.import_root(locks.Lock(self.lock_path, suite="bookworm"), file, release)
                self.assertEqual(str(refused.exception), said)

    def test_the_note_on_a_root_file_unlike_the_locks_says_what_decides_the_bytes(self):
        for lock_sha, sha, drift, said in [
                ("", "a" * 64, False, ""),
                ("a" * 64, "a" * 64, True, ""),
                ("b" * 64, "a" * 64, False, "Its pinned versions are the lock's, and they decide the archives' bytes; "
                                            "the file matters"),
                ("b" * 64, "a" * 64, True, ". The file matters")]:
            with self.subTest(lock_sha=lock_sha, sha=sha, drift=drift):
                lock = locks.Lock(self.lock_path, suite="bookworm", root_sha256=lock_sha)
                with mock.patch.object(sys, "stderr", new=io.StringIO()) as note:
                    entry.note_file(lock, sha, drift)
                if not said:
                    self.assertEqual(note.getvalue(), "")
                    continue
                self.assertEqual(note.getvalue().count("\n"), 1, "one line")
                self.assertIn(f"this root's file has sha256 {sha}, the lock's {lock_sha}", note.getvalue())
                self.assertIn(said, note.getvalue())
                self.assertIn("'scripts/build-root --export FILE'", note.getvalue())

    def certificate(self, name: str, common_name: str, days: tuple[int, int]) -> bytes:
        """A self-signed certificate in PEM, valid between two days of 2027."""
        from datetime import datetime, timezone
        from cryptography import x509
        from cryptography.hazmat.primitives import hashes, serialization
        from cryptography.hazmat.primitives.asymmetric import ec

        key = ec.generate_private_key(ec.SECP256R1())
        subject = x509.Name([x509.NameAttribute(x509.NameOID.COMMON_NAME, common_name),
                             x509.NameAttribute(x509.NameOID.ORGANIZATION_NAME, "Gra, Ltd")])
        start, end = (datetime(2027, 1, day, 8, 30, tzinfo=timezone.utc) for day in days)
        built = (x509.CertificateBuilder().subject_name(subject).issuer_name(subject).public_key(key.public_key())
                 .serial_number(1).not_valid_before(start).not_valid_after(end).sign(key, hashes.SHA256()))
        pem = built.public_bytes(serialization.Encoding.PEM)
        (self.tmp / name).write_bytes(pem)
        return pem

    def test_the_build_record_names_the_signer_by_its_first_certificate_and_the_operators_icon(self):
        leaf = self.certificate("leaf.pem", "Launcher Signer\nSecond line", (5, 9))
        self.certificate("issuer.pem", "Launcher Issuer", (1, 28))
        chain = self.tmp / "chain.pem"
        chain.write_bytes(b"Bag Attributes\n" + leaf + (self.tmp / "issuer.pem").read_bytes())
        fingerprint = subprocess.run(["openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in",
                                      str(self.tmp / "leaf.pem")], capture_output=True, text=True, check=True)
        icon = self.tmp / "icon.png"
        icon.write_bytes(b"\x89PNG the operator's")
        lock = locks.Lock(self.lock_path, suite="bookworm")
        record = dict(buildinfo.fields(lock, self.root, ("launcher", "1.0"), self.tmp, [], root_file="0" * 64,
                                       chain=chain, icon=icon))
        self.assertEqual({name: value for name, value in record.items() if name.startswith("Sign")}, {
            "Signed": "yes",
            "Signer-Fingerprint-Sha256": fingerprint.stdout.strip().split("=", 1)[1],
            "Signer-Subject": "O=Gra\\, Ltd,CN=Launcher Signer\\0aSecond line",
            "Signer-Not-Before": "2027-01-05T08:30:00Z",
            "Signer-Not-After": "2027-01-09T08:30:00Z"})
        self.assertEqual(record["Icon"], f"sha256 {rootfile.hashlib.sha256(icon.read_bytes()).hexdigest()}")
        for text, said in [(b"no certificate here\n", f"{chain} holds no PEM certificate"),
                           (b"-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n",
                            f"cannot read the first certificate in {chain}")]:
            with self.subTest(text=text):
                chain.write_bytes(text)
                with self.assertRaisesRegex(buildinfo.BuildinfoError, re.escape(said)):
                    buildinfo.fields(lock, self.root, ("launcher", "1.0"), self.tmp, [], root_file="0" * 64,
                                     chain=chain)

    def test_each_command_hands_its_arguments_on(self):
        lock = locks.read(self.config.source / "toolchain.lock")
        root = roots.folder(lock.suite)
        out, icon, chain = self.tmp / "out" / "root.tar.gz", self.tmp / "icon.png", self.tmp / "chain.pem"
        out.parent.mkdir()
        calls = []
        recorder = {name: mock.MagicMock(side_effect=lambda *args, name=name, **kwargs: calls.append(
            (name, args, kwargs)) or "a" * 64) for name in ("ensure_locked", "root_file", "note_file", "export",
                                                            "import_root", "write")}
        with mock.patch.object(roots, "ensure_locked", recorder["ensure_locked"]), \
                mock.patch.object(entry, "root_file", recorder["root_file"]), \
                mock.patch.object(entry, "note_file", recorder["note_file"]), \
                mock.patch.object(entry, "note_drift"), mock.patch.object(roots, "drift", return_value=[]), \
                mock.patch.object(entry.filesha, "export", recorder["export"]), \
                mock.patch.object(entry, "import_root", recorder["import_root"]), \
                mock.patch.object(buildinfo, "write", recorder["write"]), \
                mock.patch.object(sys, "stdout", new=io.StringIO()):
            for argv, wanted in [
                    (["ensure"], [("ensure_locked", (lock,), {"fresh": False}), ("root_file", (root,), {}),
                                  ("note_file", (lock, "a" * 64, False), {})]),
                    (["ensure", "--fresh", "--no-file-note"], [("ensure_locked", (lock,), {"fresh": True})]),
                    (["export", str(out)], [("ensure_locked", (lock,), {"fresh": False}),
                                            ("export", (root, entry.CHECKOUT, out), {}),
                                            ("note_file", (lock, "a" * 64, False), {})]),
                    (["import", "f", "--release", "r"], [("import_root", (lock, Path("f").absolute(), Path("r")), {}),
                                                         ("root_file", (root,), {}),
                                                         ("note_file", (lock, "a" * 64, False), {})]),
                    (["buildinfo", "o", "P", "V", "--icon", str(icon), "a", "--signer", str(chain), "b"],
                     [("root_file", (root,), {}),
                      ("write", (lock, root, Path("o"), ("P", "V"), entry.CHECKOUT, [Path("a"), Path("b")]),
                       {"root_file": "a" * 64, "chain": chain, "icon": icon})]),
                    (["buildinfo", "o", "P", "V", "a"],
                     [("root_file", (root,), {}),
                      ("write", (lock, root, Path("o"), ("P", "V"), entry.CHECKOUT, [Path("a")]),
                       {"root_file": "a" * 64, "chain": None, "icon": None})])]:
                with self.subTest(argv=argv):
                    calls.clear()
                    self.assertEqual(entry.main(argv), 0)
                    self.assertEqual(calls, wanted)

    def test_every_failure_of_the_entry_points_is_one_line_and_its_status(self):
        source = self.config.source
        file = self.tmp / "root.tar.gz"
        file.write_bytes(b"not the root")
        python = [str(source / "scripts" / "lib" / "python"), "-m", "buildroot"]
        build_root = ["bash", str(source / "scripts" / "build-root")]
        for argv, status, said in [
                (python, 2, "which command?"),
                (python + ["bogus"], 2, "unknown command bogus"),
                (python + ["export"], 2, "export takes 1 to 2 arguments, not 0"),
                (python + ["folder", "x"], 2, "folder takes 0 arguments, not 1"),
                (python + ["ensure", "--bogus"], 2, "unknown option --bogus"),
                (python + ["import", "a", "b"], 2, "import takes FILE [--release BUILDINFO]"),
                (python + ["import", str(file), "--release"], 2, "--release needs a value"),
                (python + ["system", "a", "b", "c"], 2, "system takes ROOT CHECKOUT [OPTION]... -- ARG... (unknown "
                                                       "option c)"),
                (python + ["system", "a", "b", "--env"], 2, "system takes ROOT CHECKOUT [OPTION]... -- ARG..."),
                (python + ["buildinfo", "out"], 2, "buildinfo takes at least 3 arguments, not 1"),
                (python + ["export", str(self.tmp)], 1, f"cannot export the build root to {self.tmp}: it is a folder"),
                (python + ["export", str(self.tmp / "no" / "x")], 1, f"there is no folder {self.tmp / 'no'}"),
                (python + ["import", str(self.tmp / "none")], 1, f"cannot import {self.tmp / 'none'}: there is no such"),
                (python + ["import", str(self.tmp)], 1, f"cannot import {self.tmp}: it is a folder, not a root file"),
                (python + ["import", str(file), "--release", str(self.tmp / "x")], 1, "cannot read the build record"),
                (build_root + ["--export", str(self.tmp)], 1, "it is a folder"),
                (build_root + ["--export", str(self.tmp / "no" / "x")], 1, "there is no folder"),
                (build_root + ["--import", str(self.tmp / "none")], 1, "there is no such file"),
                (build_root + ["--import", str(file), "--release", str(self.tmp)], 1, "Is a directory"),
                (build_root + ["--export"], 2, "--export needs a file"),
                (build_root + ["--release", str(file)], 2, "--release goes with --import")]:
            with self.subTest(argv=argv[1:]):
                ran = subprocess.run(argv, capture_output=True, text=True, timeout=60,
                                     env=dict(os.environ, LAUNCHER_ROOTS=str(self.tmp / "roots")))
                self.assertEqual(ran.returncode, status, ran.stderr)
                lines = ran.stderr.splitlines()
                self.assertIn(said, lines[0])
                # A failure is its one line; a usage error adds the usage
                # line and where the rest is.
                if status == 1:
                    self.assertEqual(len(lines), 1, ran.stderr)
                else:
                    self.assertTrue(lines[1].startswith("Usage: "), ran.stderr)
                    self.assertRegex(lines[-1], r"^Try '(scripts/build-root|python3 -m buildroot) --help'\.$")
                self.assertEqual(ran.stdout, "", "no sha256 printed after a failure")
                self.assertEqual(sorted(path.name for path in self.tmp.iterdir()), ["root", "root.tar.gz",
                                                                                    "toolchain.lock"])

    def test_the_build_record_names_the_commit_and_marks_changes_since(self):
        checkout = self.tmp / "checkout"
        checkout.mkdir()
        git = ["git", "-C", str(checkout), "-c", "user.name=x", "-c", "user.email=x@x"]
        self.assertEqual(buildinfo.commit(checkout), "unknown")
        (checkout / "file").write_text("one")
        for step in (["init", "-q"], ["add", "file"], ["commit", "-qm", "one"]):
            subprocess.run(git + step, check=True, **QUIET)
        with mock.patch.dict(os.environ, PATH=str(self.tmp)):
            self.assertEqual(buildinfo.commit(checkout), "unknown", "no git on the machine")
        head = subprocess.run(git + ["rev-parse", "HEAD"], capture_output=True, text=True).stdout.strip()
        self.assertEqual(buildinfo.commit(checkout), head)
        (checkout / "file").write_text("two")
        self.assertEqual(buildinfo.commit(checkout), f"{head} (with uncommitted changes)")
        subprocess.run(git + ["add", "file"], check=True, **QUIET)
        self.assertEqual(buildinfo.commit(checkout), f"{head} (with uncommitted changes)", "staged, not committed")

    def test_the_build_record_says_whether_the_root_is_the_locks_and_sizes_each_file(self):
        files = [self.tmp / "launcher.zip", self.tmp / "launcher"]
        files[0].write_bytes(b"zip")
        files[1].write_bytes(b"elf!")
        self.mark("mirror http://deb.debian.org/debian")
        # The versions and the root file are two facts: each may hold without the other.
        for pins, root_file, versions_match, file_matches, differs in [
                (dict(self.INSTALLED), "0" * 64, "yes", "yes", None),
                (dict(self.INSTALLED), "a" * 64, "yes", "no", None),
                ({"zlib1g": "1:1.2.13.dfsg-1+deb12u2"}, "0" * 64, "no", "yes",
                 "zlib1g: toolchain.lock has 1:1.2.13.dfsg-1+deb12u2, the root has 1:1.2.13.dfsg-1+deb12u1")]:
            with self.subTest(pins=pins, root_file=root_file):
                lock = locks.Lock(self.lock_path, suite="bookworm", pins=pins, root_sha256="0" * 64)
                record = dict(buildinfo.fields(lock, self.root, ("launcher", "1.0"), self.tmp, files,
                                               root_file=root_file))
                self.assertEqual(record["Build-Root-File-Sha256"], root_file)
                self.assertEqual(record["Build-Root-Versions-Match-Lock"], versions_match)
                self.assertEqual(record["Build-Root-File-Matches-Lock"], file_matches)
                self.assertNotIn("Build-Root-Matches-Lock", record)
                self.assertEqual(record.get("Build-Root-Differs"), differs and "\n" + differs)
                self.assertEqual((record["Signed"], record["Icon"]), ("no", "ours"))
                self.assertEqual(record["Snapshot"], "none")
                self.assertEqual(record["Build-Root-Origin"], "mirror http://deb.debian.org/debian")
                self.assertEqual(record["Checksums-Sha256"].split("\n")[1:], [
                    f"{rootfile.hashlib.sha256(b'zip').hexdigest()} 3 launcher.zip",
                    f"{rootfile.hashlib.sha256(b'elf!').hexdigest()} 4 launcher"])
                self.assertEqual(record["Installed-Build-Depends"].split(",\n"), [
                    "\ng++ (= 4:12.2.0-3)", "libstdc++-12-dev (= 12.2.0-14+deb12u2)",
                    "python3.11 (= 3.11.2-6+deb12u9)", "zlib1g (= 1:1.2.13.dfsg-1+deb12u1)"])
                # As deb822 reads it back: a field a line, continued by lines that start with a space.
                out = self.tmp / "launcher.buildinfo"
                buildinfo.write(lock, self.root, out, ("launcher", "1.0"), self.tmp, files, root_file=root_file)
                self.assertEqual({name: field(out, name) for name in record},
                                 {name: value.strip() for name, value in record.items()})
                self.assertEqual([line for line in out.read_text().splitlines()
                                  if not re.match(r"[A-Z][A-Za-z0-9-]*: \S| \S", line)],
                                 [f"{name}:" for name, value in record.items() if value.startswith("\n")])
                # What --import --release reads back.
                self.assertEqual(buildinfo.root_file(out), ("bookworm", root_file))


class MultiarchRootTest(unittest.TestCase):
    """A stand-in root that holds a package for two architectures (musl-dev
    for amd64 and arm64, as the aarch64 launcher needs) and the cross
    compiler's packages of architecture all: each named as the lock names
    it, whole or not by each instance's files, and made for both."""

    # name as the lock names it: (dpkg's Package, Architecture, Multi-Arch same)
    PACKAGES = {"musl-dev": ("musl-dev", "amd64", True), "musl-dev:arm64": ("musl-dev", "arm64", True),
                "libgcc-12-dev-arm64-cross": ("libgcc-12-dev-arm64-cross", "all", False),
                "g++": ("g++", "amd64", False)}

    def setUp(self):
        self.root = test_folder(self, "multiarch-root") / "root"
        dpkg = self.root / "var" / "lib" / "dpkg"
        (dpkg / "info").mkdir(parents=True)
        (dpkg / "updates").mkdir()
        (dpkg / "arch").write_text("amd64\narm64\n")
        # dpkg's multiarch names for its files of each package (musl-dev:arm64.list).
        (dpkg / "info" / "format").write_text("1\n")
        for name in ("g++", "libgcc-12-dev-arm64-cross"):
            (dpkg / "info" / f"{name}.list").write_text("")
        (dpkg / "status").write_text("".join(
            f"Package: {package}\nStatus: install ok installed\nVersion: 1.{index}\nArchitecture: {arch}\n"
            + ("Multi-Arch: same\n" if same else "") + "Maintainer: x\nDescription: x\n\n"
            for index, (package, arch, same) in enumerate(self.PACKAGES.values())))
        # Each instance's own list of files: the arm64 one's libc.a.
        self.libc = {arch: self.root / f"usr/lib/{arch}-linux-musl/libc.a" for arch in ("x86_64", "aarch64")}
        for (arch, path), instance in zip(self.libc.items(), ("musl-dev:amd64", "musl-dev:arm64")):
            path.parent.mkdir(parents=True)
            path.write_bytes(arch.encode())
            (dpkg / "info" / f"{instance}.list").write_text(f"/{path.relative_to(self.root)}\n")
            (dpkg / "info" / f"{instance}.md5sums").write_text(
                f"{rootfile.hashlib.md5(arch.encode()).hexdigest()}  {path.relative_to(self.root)}\n")
        (self.root / roots.MARKER).write_text("Origin: mirror http://deb.debian.org/debian\nMade: 20261217T120000Z\n")

    def test_each_architectures_package_is_named_as_the_lock_names_it(self):
        self.assertEqual(roots.versions(self.root), {name: f"1.{index}" for index, name in enumerate(self.PACKAGES)})
        self.assertEqual(roots.versions(self.root, ["musl-dev:arm64"]), {"musl-dev:arm64": "1.1"})
        lock = locks.Lock(self.root / "toolchain.lock", suite="bookworm", pins={"musl-dev": "1.0",
                                                                               "musl-dev:arm64": "1.2"})
        self.assertEqual(roots.drift(lock, self.root), ["musl-dev:arm64: toolchain.lock has 1.2, the root has 1.1"])
        lock_file = self.root / "toolchain.lock"
        lock_file.write_text("suite bookworm\nmusl-dev:arm64=1.2.3-1  musl for aarch64\n")
        self.assertEqual(locks.read(lock_file).pins, {"musl-dev:arm64": "1.2.3-1"})

    def test_a_root_is_whole_while_each_architectures_files_are(self):
        packages = list(self.PACKAGES)
        self.assertTrue(roots.intact(self.root, packages))
        self.libc["aarch64"].write_bytes(b"x86_64")
        self.assertFalse(roots.intact(self.root, packages), "the arm64 libc.a changed")
        self.libc["aarch64"].write_bytes(b"aarch64")
        self.assertFalse(roots.intact(self.root, [*packages, "libc6:arm64"]), "a package never installed")

    def test_a_root_is_made_for_every_architecture_its_packages_name(self):
        for packages, native, expected in [
                (["g++", "cmake=3.25.1-1"], "amd64", "amd64"),
                (["musl-dev:arm64=1.2.3-1", "musl-dev=1.2.3-1", "libc6:arm64", "g++"], "amd64", "amd64,arm64"),
                (["chromium", "zenity"], "arm64", "arm64")]:
            with self.subTest(packages=packages, native=native):
                with mock.patch.object(roots, "privileged") as privileged, \
                        mock.patch.object(roots, "temporary_beside", return_value=self.root.parent / "fresh"), \
                        mock.patch.object(roots, "mark"), mock.patch.object(roots, "replace"), \
                        mock.patch.object(sys, "stderr", new=io.StringIO()):
                    privileged.return_value = subprocess.CompletedProcess([], 0, "", "")
                    self.assertTrue(roots.make("bookworm", self.root, packages, [], "mirror x", native))
                command = privileged.call_args_list[0].args[0]
                self.assertEqual(command[0], "mmdebstrap")
                self.assertIn(f"--architectures={expected}", command)


if __name__ == "__main__":
    main()
