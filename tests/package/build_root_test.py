#!/usr/bin/env python3
"""Checks the build root as operators meet it over a release's life: the
lock read and moved on, a whole or damaged root, a lock the mirror no longer
matches (the package is still made, and says so), the root as a file that
is exported, imported or tampered with, and a root made from a stand-in of
Debian's snapshot archive, whose file must equal the real root's when their
versions do.

Usage: build_root_test.py [SOURCE_DIR] [UNITTEST OPTIONS AND TESTS]
"""

import contextlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from unittest import mock

from buildroot import __main__ as entry, buildinfo, inside, lock as locks, root as roots, rootfile
from support.packaging import Checkout, copy_tree, package
from support.processes import QUIET
from support.snapshot import stand_in
from support.suite import run_suite

ADDRESS = "https://gra.example"
LOCK = """\
suite bookworm
# a comment that stays
snapshot 20261201T000000Z
root-sha256 {sha}
also g++ make
python3.11=3.11.2-6+deb12u9  writes the archives
libstdc++-12-dev=12.2.0-14+deb12u1  the static C++ runtime
zlib1g=1:1.2.13.dfsg-1+deb12u1  compresses them
"""


def run(tree: Path, script: str, *args, **env) -> subprocess.CompletedProcess:
    return subprocess.run(["bash", str(tree / "scripts" / script), *args], capture_output=True, text=True,
                          env=dict(os.environ, **env), timeout=1200)


def pin(tree: Path, versions: dict[str, str], **settings) -> None:
    """Sets the tree's lock to `versions` (and the snapshot moment or root sha256)."""
    locks.rewrite(tree / "toolchain.lock", versions, settings.get("snapshot"), settings.get("root_sha256"))


def real_root_file(source: Path) -> tuple[Path, str, str]:
    """The machine's build root exported, once for the suite: the file, its
    sha256 and what the export printed."""
    if not hasattr(real_root_file, "made"):
        folder = Path(tempfile.mkdtemp(prefix="launcher-root-file-"))
        unittest.addModuleCleanup(shutil.rmtree, folder, ignore_errors=True)
        file = folder / "root.tar.gz"
        export = run(source, "build-root", "--export", str(file))
        if export.returncode != 0:
            raise AssertionError(f"export failed:\n{export.stdout}\n{export.stderr}")
        real_root_file.made = file, rootfile.sha256(file), export.stdout
    return real_root_file.made


def field(buildinfo: Path, name: str) -> str:
    """A field of the build record, its continuation lines unindented."""
    found = re.search(rf"^{name}:(.*(?:\n .*)*)", buildinfo.read_text(), re.M)
    return found[1].replace("\n ", "\n").strip() if found else ""


class LockTest(unittest.TestCase):
    config: Checkout  # the command line's, set by run_suite

    def setUp(self):
        self.path = Path(tempfile.mkdtemp(prefix="launcher-lock-")) / "toolchain.lock"
        self.addCleanup(shutil.rmtree, self.path.parent)

    def test_moving_on_changes_every_pin_and_keeps_what_it_says(self):
        self.path.write_text(LOCK.format(sha="0" * 64))
        moved = {"python3.11": "3.11.2-6+deb12u10", "libstdc++-12-dev": "12.2.0-14+deb12u2",
                 "zlib1g": "1:1.2.13.dfsg-1+deb12u2"}
        locks.rewrite(self.path, moved, "20261217T120000Z", "a" * 64)
        lock = locks.read(self.path)
        self.assertEqual(lock.pins, moved)
        self.assertEqual((lock.snapshot, lock.root_sha256, lock.also), ("20261217T120000Z", "a" * 64, ["g++", "make"]))
        self.assertEqual(lock.reasons["zlib1g"], "compresses them")
        self.assertIn("# a comment that stays\n", self.path.read_text())

    def test_moving_on_some_pins_leaves_the_others_as_they_were(self):
        # As a lock is set by hand to a version the mirror no longer serves.
        for moved in ({"zlib1g": "1:1.2.13.dfsg-1+deb12u2"}, {}):
            with self.subTest(moved=moved):
                self.path.write_text(LOCK.format(sha="0" * 64))
                before = locks.read(self.path)
                locks.rewrite(self.path, moved, None, "a" * 64)
                lock = locks.read(self.path)
                self.assertEqual(lock.pins, {**before.pins, **moved})
                self.assertEqual((lock.snapshot, lock.root_sha256), (before.snapshot, "a" * 64))
                self.assertEqual(lock.reasons, before.reasons)

    def test_unreadable_locks_are_refused_naming_the_line(self):
        for text, said in [("suite bookworm\ncmake=3.25.1-1\n", "cmake is pinned without saying why"),
                           ("suite bookworm\nsnapshot yesterday\n", "not yesterday"),
                           ("suite bookworm\nsnapshot 20261217T081500\n", "not 20261217T081500"),
                           ("suite bookworm\nsnapshot 20261217T081500Z.\n", "not 20261217T081500Z."),
                           ("suite bookworm\nmirror http://x\n", ":2: cannot read"),
                           ("cmake=3.25.1-1  the build\n", "no suite")]:
            with self.subTest(text=text):
                self.path.write_text(text)
                with self.assertRaisesRegex(locks.LockError, re.escape(said)):
                    locks.read(self.path)

    def test_the_projects_lock_names_a_moment_and_a_root_file(self):
        lock = locks.read(self.config.source / "toolchain.lock")
        self.assertRegex(lock.snapshot, r"^\d{8}T\d{6}Z$")
        self.assertRegex(lock.root_sha256, r"^[0-9a-f]{64}$")
        self.assertIn("gcc-mingw-w64-x86-64-win32", lock.pins)


class RootFileTest(unittest.TestCase):
    """The root file's bytes, on small trees made here."""

    # The first seven are files (a package's licence among them, as its
    # notice ships); the rest are folders that stay, empty but for a link:
    # they are mounted over at use, or hold the machine's own.
    KEPT = ["usr/bin/gcc", "etc/passwd", "var/lib/dpkg/status", "etc/apt/apt.conf.d/70debconf", "usr/lib/python3/x.py",
            "usr/share/zoneinfo/UTC", "usr/share/doc/cmake/copyright", "usr/bin/cc", "usr/share/doc/cmake-data",
            "usr/share/doc", "usr/share/man", "usr/share/info",
            "usr/share/locale", "var/log", "var/cache", "var/lib/apt/lists", "tmp", "dev", "proc", "sys", "run", "src"]
    LEFT_OUT = [".launcher-root", "etc/hostname", "etc/resolv.conf", "etc/machine-id", "etc/shadow",
                "etc/passwd-", "etc/apt/sources.list", "etc/apt/apt.conf.d/99mmdebstrap", "var/lib/dpkg/status-old",
                "var/lib/apt/extended_states", "var/lib/apt/lists/deb.debian.org_Release", "var/log/dpkg.log",
                "var/cache/debconf/config.dat", "usr/share/doc/cmake/changelog.Debian.gz",
                "usr/share/doc/cmake/examples/copyright", "usr/share/man/man1/gcc.1.gz",
                "usr/share/locale/pl/LC_MESSAGES/gcc.mo", "usr/lib/python3.11/__pycache__/os.cpython-311.pyc",
                "usr/share/info/gcc.info.gz", "tmp/left", "dev/null", "proc/1", "sys/x", "run/lock",
                "src/CMakeLists.txt"]

    def tree(self, top: Path, reverse: bool) -> Path:
        """Every path above as a file holding its own name, made in either
        order, at a time that differs between the two trees."""
        for number, name in enumerate(sorted(self.LEFT_OUT + self.KEPT[:7], reverse=reverse)):
            path = top / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(name)
            os.utime(path, (1_000_000 + number, 1_000_000 + number))
        (top / "usr" / "bin" / "cc").symlink_to("gcc")
        (top / "usr" / "share" / "doc" / "cmake-data").symlink_to("cmake")
        (top / "var" / "lib" / "apt" / "lists").mkdir(exist_ok=True)
        return top

    def written(self, top: Path) -> bytes:
        out = top.with_suffix(".tar.gz")
        with open(out, "wb") as file:
            rootfile.write(str(top), file)
        return out.read_bytes()

    def test_only_what_builds_need_goes_in_and_the_bytes_depend_on_nothing_else(self):
        scratch = Path(tempfile.mkdtemp(prefix="launcher-root-file-"))
        self.addCleanup(shutil.rmtree, scratch)
        first = self.written(self.tree(scratch / "one", reverse=False))
        self.assertEqual(first, self.written(self.tree(scratch / "two", reverse=True)))
        with rootfile.tarfile.open(scratch / "one.tar.gz") as archive:
            entries = archive.getmembers()
        # Sorted, folder by folder: the file system's own order differs
        # between machines.
        order = [entry.name for entry in entries]
        self.assertEqual(order, sorted(order, key=lambda name: [] if name == "." else name.split("/")))
        names = set(order)
        for name in self.LEFT_OUT:
            self.assertNotIn(name, names)
        for name in self.KEPT:
            self.assertIn(name, names)
        self.assertEqual({(entry.mtime, entry.uname, entry.gname) for entry in entries}, {(0, "", "")})

    def test_the_gzip_header_holds_no_time_and_no_name(self):
        # Both trees above are written within one second, so a clock time
        # in the header would not tell them apart.
        scratch = Path(tempfile.mkdtemp(prefix="launcher-root-file-"))
        self.addCleanup(shutil.rmtree, scratch)
        (scratch / "top").mkdir()
        (scratch / "top" / "file").write_text("x")
        header = self.written(scratch / "top")[:10]
        self.assertEqual(header[:3], b"\x1f\x8b\x08", "gzip, deflate")
        self.assertEqual(header[3], 0, "no flags: no name, no comment")
        self.assertEqual(int.from_bytes(header[4:8], "little"), 0, "no modification time")


class StandInRootTest(unittest.TestCase):
    """The lock moved on, the note on a root unlike the lock, whether a root
    is whole and when one is made, a command's way into it, an import
    refused and the build record, on a stand-in root that holds little more
    than dpkg's list of packages: nothing is made, exported or unpacked."""

    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="launcher-stand-in-root-"))
        self.addCleanup(shutil.rmtree, self.tmp)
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
                with mock.patch.object(entry, "export", return_value="b" * 64):
                    entry.write_lock(locks.read(self.lock_path), self.root)
                lock = locks.read(self.lock_path)
                self.assertEqual((lock.snapshot, lock.root_sha256), (moment, "b" * 64))
                self.assertEqual(lock.pins["libstdc++-12-dev"], "12.2.0-14+deb12u2")

    def test_moving_the_lock_on_is_refused_while_the_root_has_not_installed_a_pinned_package(self):
        self.mark("mirror http://deb.debian.org/debian")
        self.lock_path.write_text(LOCK.format(sha="0" * 64) + "cmake=3.25.1-1  the generator\n"
                                  "musl-dev=1.2.3-1  the C library\nmingw-w64-common=10.0.0-3  the Windows headers\n")
        before = self.lock_path.read_bytes()
        with mock.patch.object(entry, "export", return_value="b" * 64) as export:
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
        record = dict(buildinfo.fields(lock, self.root, ("launcher", "1.0"), self.tmp, []))
        self.assertEqual(record["Build-Root-Matches-Lock"], "no")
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
        line = inside.command(self.root, self.tmp, argv, environment=settings)
        self.assertEqual(line[line.index("-m") + 1], "buildroot")
        with mock.patch.object(inside, "enter", side_effect=SystemExit(0)) as enter, self.assertRaises(SystemExit):
            entry.main(line[line.index("-m") + 2:])
        enter.assert_called_once_with(self.root, self.tmp, argv, settings)

    def test_a_root_file_is_refused_without_a_hash_in_the_lock_or_with_another(self):
        file = self.tmp / "root.tar.gz"
        file.write_bytes(b"not the root")
        for sha, said in [("", "toolchain.lock names no root file (root-sha256); the build root is as it was"),
                          ("0" * 64, f"{file} is not the root file toolchain.lock names: its sha256 is "
                                     f"{rootfile.sha256(file)}, the lock's is {'0' * 64}; "
                                     "the build root is as it was")]:
            with self.subTest(sha=sha), mock.patch.object(roots, "ROOTS", self.tmp / "roots"):
                lock = locks.Lock(self.lock_path, suite="bookworm", root_sha256=sha)
                with self.assertRaises(SystemExit) as refused:
                    entry.import_root(lock, file)
                self.assertEqual(str(refused.exception), said)
                self.assertFalse((self.tmp / "roots").exists())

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
        for pins, matches, differs in [
                (dict(self.INSTALLED), "yes", None),
                ({"zlib1g": "1:1.2.13.dfsg-1+deb12u2"}, "no",
                 "zlib1g: toolchain.lock has 1:1.2.13.dfsg-1+deb12u2, the root has 1:1.2.13.dfsg-1+deb12u1")]:
            with self.subTest(pins=pins):
                lock = locks.Lock(self.lock_path, suite="bookworm", pins=pins)
                record = dict(buildinfo.fields(lock, self.root, ("launcher", "1.0"), self.tmp, files))
                self.assertEqual(record["Build-Root-Matches-Lock"], matches)
                self.assertEqual(record.get("Build-Root-Differs"), differs and "\n" + differs)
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
                buildinfo.write(lock, self.root, out, ("launcher", "1.0"), self.tmp, files)
                self.assertEqual({name: field(out, name) for name in record},
                                 {name: value.strip() for name, value in record.items()})
                self.assertEqual([line for line in out.read_text().splitlines()
                                  if not re.match(r"[A-Z][A-Za-z0-9-]*: \S| \S", line)],
                                 [f"{name}:" for name, value in record.items() if value.startswith("\n")])


class RealRoot(unittest.TestCase):
    """The machine's build root, which scripts/build-root makes."""

    config: Checkout  # the command line's, set by run_suite

    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="launcher-root-"))
        cls.addClassCleanup(shutil.rmtree, cls.tmp, ignore_errors=True)
        cls.lock = locks.read(cls.config.source / "toolchain.lock")
        cls.real = roots.folder(cls.lock.suite)
        if not (cls.real / roots.MARKER).exists():
            raise unittest.SkipTest(f"no build root in {cls.real}: scripts/build-root makes it")


class RootCheckTest(RealRoot):
    """The checks that decide whether a root may be used, on a linked copy
    of the real one, so that nothing is downloaded or made."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Hard links: seconds, no space; a file is damaged by replacing it,
        # which leaves the real root's own link alone.
        cls.root = cls.tmp / cls.real.name
        if subprocess.run(["cp", "-al", str(cls.real), str(cls.root)], **QUIET).returncode != 0:
            raise unittest.SkipTest("the build root cannot be linked from the test's folder")

    def intact(self) -> bool:
        return roots.intact(self.root, self.lock.packages)

    def replace(self, path: Path, content: bytes) -> bytes:
        original = path.read_bytes()
        path.unlink()
        path.write_bytes(content)
        return original

    def test_a_whole_root_passes_and_a_half_made_or_damaged_one_does_not(self):
        self.assertTrue(self.intact())
        marker = self.root / roots.MARKER
        text = self.replace(marker, b"")
        marker.unlink()
        try:
            self.assertFalse(self.intact(), "a root whose making never finished")
        finally:
            marker.write_bytes(text)
        compiler = (self.root / "usr" / "bin" / "x86_64-w64-mingw32-g++-win32").resolve()
        original = self.replace(compiler, b"")
        compiler.write_bytes(original[:-1] + bytes([original[-1] ^ 1]))
        try:
            self.assertFalse(self.intact(), "a root with one toolchain file changed")
        finally:
            self.replace(compiler, original)
            compiler.chmod(0o755)
        self.assertTrue(self.intact())

    def test_a_root_without_documentation_is_whole(self):
        # As an imported root is: its file leaves documentation out.
        shutil.rmtree(self.root / "usr" / "share" / "doc" / "cmake")
        self.assertTrue(self.intact())

    def test_every_difference_from_the_lock_is_named_down_to_the_debian_revision(self):
        have = roots.versions(self.root, ["cmake", "python3.11"])
        lock = locks.Lock(Path("toolchain.lock"), pins={"cmake": have["cmake"] + "+deb12u1",
                                                        "python3.11": have["python3.11"],
                                                        "not-installed": "1.0-1"})
        self.assertEqual(roots.drift(lock, self.root), [
            f"cmake: toolchain.lock has {have['cmake']}+deb12u1, the root has {have['cmake']}",
            "not-installed: toolchain.lock has 1.0-1, the root has nothing"])


class ReleaseOnAnyDayTest(RealRoot):
    """Packages from copies of the tree: one whose lock the mirror no longer
    matches, one built in a root imported from the real root's file."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.file, cls.sha, cls.export_output = real_root_file(cls.config.source)
        # Last month's lock: a cmake that no mirror serves any more.
        cls.old = copy_tree(cls.config.source, cls.tmp / "old")
        pin(cls.old, {"cmake": "3.25.1-0.1"})
        cls.reference = package(cls.old, ADDRESS, "--out", str(cls.tmp / "old-out"))
        if cls.reference.returncode != 0:
            raise AssertionError(f"packaging failed:\n{cls.reference.stdout}\n{cls.reference.stderr}")

    def test_export_prints_the_files_sha256(self):
        self.assertIn(f"sha256: {self.sha}", self.export_output)

    def test_a_lock_the_mirror_no_longer_matches_still_packages_and_says_so(self):
        said = self.reference.stderr
        self.assertIn(f"cmake: toolchain.lock has 3.25.1-0.1, the root has {roots.versions(self.real)['cmake']}",
                      said)
        self.assertIn("The archives may therefore differ from those built with the lock's toolchain", said)
        self.assertIn("scripts/build-root --import FILE", said)
        buildinfo = self.tmp / "old-out" / "launcher.buildinfo"
        self.assertEqual(field(buildinfo, "Build-Root-Matches-Lock"), "no")
        self.assertIn("cmake: toolchain.lock has 3.25.1-0.1", field(buildinfo, "Build-Root-Differs"))

    def test_the_build_record_names_the_root_and_what_was_built(self):
        buildinfo = self.tmp / "old-out" / "launcher.buildinfo"
        installed = field(buildinfo, "Installed-Build-Depends")
        for name, version in roots.versions(self.real).items():
            self.assertIn(f"{name} (= {version})", installed)
        checksums = field(buildinfo, "Checksums-Sha256")
        for name in ("launcher.zip", "launcher-linux.tar.gz"):
            data = (self.tmp / "old-out" / name).read_bytes()
            self.assertIn(f"{rootfile.hashlib.sha256(data).hexdigest()} {len(data)} {name}", checksums)
        self.assertRegex(checksums, r"\n[0-9a-f]{64} \d+ launcher.exe\n[0-9a-f]{64} \d+ launcher$")
        self.assertEqual(field(buildinfo, "Snapshot"), locks.read(self.old / "toolchain.lock").snapshot)
        self.assertNotRegex(buildinfo.read_text(), r"20\d\d-\d\d-\d\d|\d\d:\d\d:\d\d", "no wall-clock time")

    def test_an_imported_root_makes_the_same_archives(self):
        tree = copy_tree(self.config.source, self.tmp / "imported")
        pin(tree, roots.versions(self.real, list(self.lock.pins)), root_sha256=self.sha)
        empty = self.tmp / "imported-roots"
        imported = run(tree, "build-root", "--import", str(self.file), LAUNCHER_ROOTS=str(empty))
        self.assertEqual(imported.returncode, 0, imported.stderr)
        result = package(tree, ADDRESS, "--out", str(self.tmp / "imported-out"), env={"LAUNCHER_ROOTS": str(empty)})
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("making", result.stderr, "the imported root is used as it is")
        for name in ("launcher.zip", "launcher-linux.tar.gz"):
            self.assertEqual((self.tmp / "imported-out" / name).read_bytes(),
                             (self.tmp / "old-out" / name).read_bytes(), name)
        buildinfo = self.tmp / "imported-out" / "launcher.buildinfo"
        self.assertEqual(field(buildinfo, "Build-Root-Origin"), f"file sha256 {self.sha}")
        self.assertEqual(field(buildinfo, "Build-Root-Matches-Lock"), "yes")

    def test_a_tampered_root_file_is_refused_and_the_root_kept(self):
        tree = copy_tree(self.config.source, self.tmp / "tampered")
        pin(tree, {}, root_sha256=self.sha)
        tampered = self.tmp / "tampered.tar.gz"
        shutil.copyfile(self.file, tampered)
        with open(tampered, "r+b") as file:
            file.seek(tampered.stat().st_size // 2)
            byte = file.read(1)
            file.seek(-1, os.SEEK_CUR)
            file.write(bytes([byte[0] ^ 1]))
        kept = self.tmp / "kept-roots" / self.real.name
        kept.mkdir(parents=True)
        (kept / roots.MARKER).write_text("Origin: mirror http://example\n")
        result = run(tree, "build-root", "--import", str(tampered), LAUNCHER_ROOTS=str(kept.parent))
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn(f"its sha256 is {rootfile.sha256(tampered)}, the lock's is {self.sha}", result.stderr)
        self.assertEqual(sorted(path.name for path in kept.parent.iterdir()), [self.real.name])
        self.assertEqual((kept / roots.MARKER).read_text(), "Origin: mirror http://example\n")


class SnapshotTest(RealRoot):
    """A root made from a stand-in of Debian's snapshot archive on
    127.0.0.1 that passes requests on to the live mirror."""

    MOMENT = "20261201T000000Z"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tree = copy_tree(cls.config.source, cls.tmp / "tree")
        # The real root's versions: what the mirror serves today, unless
        # Debian has published since the root was made.
        pin(cls.tree, roots.versions(cls.real, list(cls.lock.pins)), snapshot=cls.MOMENT)
        cls.roots = cls.tmp / "roots"
        server = stand_in()
        try:
            cls.made = run(cls.tree, "build-root", LAUNCHER_ROOTS=str(cls.roots), LAUNCHER_SNAPSHOT=server.address)
        finally:
            server.close()
        cls.asked = server.asked
        if cls.made.returncode != 0:
            raise AssertionError(f"making the root failed:\n{cls.made.stdout}\n{cls.made.stderr}")
        cls.root = cls.roots / cls.real.name
        if "did not give the lock's versions" in cls.made.stderr:
            raise unittest.SkipTest("the mirror behind the stand-in no longer serves the build root's versions")

    def test_the_root_comes_from_the_archive_at_the_locks_moment_with_its_versions(self):
        self.assertIn(f"/archive/debian/{self.MOMENT}/dists/bookworm/InRelease", self.asked)
        self.assertIn(f"/archive/debian-security/{self.MOMENT}/dists/bookworm-security/InRelease", self.asked)
        self.assertTrue(all(path.startswith(("/archive/debian/", "/archive/debian-security/"))
                            for path in self.asked))
        self.assertTrue(roots.marker_field(self.root, "Origin").startswith("snapshot http://127.0.0.1:"))
        lock = locks.read(self.tree / "toolchain.lock")
        self.assertEqual(roots.versions(self.root, list(lock.pins)), lock.pins)
        self.assertEqual(roots.drift(lock, self.root), [])

    def test_a_version_the_archive_lacks_is_not_taken_for_another(self):
        tree = copy_tree(self.config.source, self.tmp / "lacking")
        pin(tree, {"cmake": "3.25.1-0.1"}, snapshot=self.MOMENT)
        server = stand_in()
        try:
            # No mirror to fall back on: the run ends where the archive failed.
            made = run(tree, "build-root", LAUNCHER_ROOTS=str(self.tmp / "lacking-roots"),
                       LAUNCHER_SNAPSHOT=server.address, LAUNCHER_MIRROR="http://127.0.0.1:9/debian")
        finally:
            server.close()
        self.assertEqual(made.returncode, 1, made.stdout + made.stderr)
        self.assertIn("cmake=3.25.1-0.1", made.stderr)
        self.assertIn("the snapshot archive did not give the lock's versions", made.stderr)
        self.assertFalse((self.tmp / "lacking-roots" / self.real.name).exists())

    def test_the_same_versions_give_the_same_root_file(self):
        differ = {name: version for name, version in roots.versions(self.root).items()
                  if roots.versions(self.real).get(name) != version}
        if differ:
            self.skipTest(f"Debian published since the build root was made: {differ}")
        file = self.tmp / "snapshot.tar.gz"
        result = run(self.tree, "build-root", "--export", str(file), LAUNCHER_ROOTS=str(self.roots),
                     LAUNCHER_SNAPSHOT="")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(rootfile.sha256(file), real_root_file(self.config.source)[1])


if __name__ == "__main__":
    run_suite(Checkout, source=".")
