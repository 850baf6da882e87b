#!/usr/bin/env python3
"""Checks how idna_tables.py reads Unicode's data on small files written
here in the forms ICU's source holds them: the IDNA table's statuses, its
gaps, inherited joining types, decompositions and compositions, and that
a source with another sha256 writes nothing. The tables it writes from the
small source in idna_tables_testdata/ are read back as unicode_data.cpp
reads them, and --check compares them with a checkout's, fetching the
source from a stand-in of Debian's archive on 127.0.0.1.

Usage: idna_tables_test.py
"""

import bisect
import contextlib
import hashlib
import http.server
import io
import os
import re
import socket
import tarfile
import threading
import unittest
from pathlib import Path
from unittest import mock

import idna_tables
from support.scratch import scratch_folder, test_folder

FIXTURES = Path(__file__).resolve().parent / "idna_tables_testdata"
HEADER = Path(__file__).resolve().parents[2] / "tools" / "idna" / "unicode_data.h"

# As ICU's uts46.txt writes IdnaMappingTable.txt: valid and deviation lines
# commented out (one without a space before its status), mapped and ignored
# code points as mappings, disallowed ones mapped to U+FFFD, and U+FFFD and
# the surrogates left to ICU's code.
UTS46 = """\
# 0000..0040  valid                     # 1.1  <control-0000>..COMMERCIAL AT
0041          >0061                     # 1.1  LATIN CAPITAL LETTER A
# 0042..00DEvalid                       # 1.1  B..THORN
# 00DF        deviation >0073 0073      # 1.1  LATIN SMALL LETTER SHARP S
00E0..00EF    >FFFD                     # 1.1  made up for the test
00F0          >                         # 1.1  made up: ignored
00F1          >0020 0308                # 1.1  made up: mapped to two
# 00F2..D7FF  disallowed_STD3_valid     # 1.1  made up
# D800..DFFF disallowed in code         # 2.0  <surrogate-D800>..<surrogate-DFFF>
# E000..FFFC  valid                     # 1.1  made up
# FFFD (avoid circular mapping)         # 1.1  REPLACEMENT CHARACTER
# FFFE..10FFFF valid                    # 1.1  made up
"""


class StatusTest(unittest.TestCase):
    def test_every_status_as_nontransitional_processing_reads_it(self):
        status, mapping = idna_tables.idna_statuses(UTS46)
        expected = {0x20: idna_tables.VALID, 0x41: idna_tables.MAPPED, 0x42: idna_tables.VALID,
                    0xDF: idna_tables.VALID, 0xE5: idna_tables.DISALLOWED, 0xF0: idna_tables.IGNORED,
                    0xF1: idna_tables.MAPPED, 0xF2: idna_tables.VALID, 0xD800: idna_tables.DISALLOWED,
                    0xFFFD: idna_tables.DISALLOWED, 0x10FFFF: idna_tables.VALID}
        self.assertEqual({c: status[c] for c in expected}, expected)
        self.assertEqual(mapping, {0x41: "a", 0xF1: " \u0308"})

    def test_a_code_point_left_without_a_status_stops_the_run(self):
        with self.assertRaisesRegex(SystemExit, "U\\+00F0"):
            idna_tables.idna_statuses(UTS46.replace("00F0          >  ", "# 00F0 gone >"))


class PropertyTest(unittest.TestCase):
    def test_a_joining_type_comes_from_the_code_point_then_its_block_then_the_default(self):
        joining = idna_tables.joining_types(
            "defaults;0000..10FFFF;bc=L;jt=U\n"
            "block;0600..06FF;bc=AL;jt=D\n"
            "cp;0600..0605;bc=AN;jt=U\n"
            "cp;0628;jg=Beh\n"
            "cp;200D;jt=C\n")
        self.assertEqual([joining[c] for c in (0x41, 0x600, 0x605, 0x606, 0x628, 0x200D)],
                         ["U", "U", "U", "D", "D", "C"])

    def test_ranges_and_only_canonical_decompositions_are_read(self):
        category, ccc, bidi, decomposition = idna_tables.unicode_data(
            "00C5;LATIN CAPITAL LETTER A WITH RING ABOVE;Lu;0;L;0041 030A;;;;N;;;;00E5;\n"
            "00A0;NO-BREAK SPACE;Zs;0;CS;<noBreak> 0020;;;;N;;;;;\n"
            "030A;COMBINING RING ABOVE;Mn;230;NSM;;;;;N;;;;;\n"
            "E000;<Private Use, First>;Co;0;L;;;;;N;;;;;\n"
            "F8FF;<Private Use, Last>;Co;0;L;;;;;N;;;;;\n")
        self.assertEqual(decomposition, {0xC5: [0x41, 0x30A]})
        self.assertEqual((category[0xF000], bidi[0xF000], ccc[0x30A]), ("Co", "L", 230))
        self.assertNotIn(0xF900, category)

    def test_decompositions_are_full_and_only_primary_composites_compose(self):
        decomposition = {0x1E08: [0xC7, 0x301], 0xC7: [0x43, 0x327], 0x212B: [0xC5], 0xC5: [0x41, 0x30A],
                         0x344: [0x308, 0x301]}
        self.assertEqual(idna_tables.full_decomposition(0x1E08, decomposition), [0x43, 0x327, 0x301])
        self.assertEqual(idna_tables.full_decomposition(0x212B, decomposition), [0x41, 0x30A])
        sources = {"uts46": UTS46, "normalization": "0344          ; Full_Composition_Exclusion\n",
                   "ppucd": "defaults;0000..10FFFF;jt=U\n",
                   "unicode_data": "".join(f"{c:04X};X;Lu;0;L;{' '.join(f'{p:04X}' for p in parts)};;;;N;;;;;\n"
                                           for c, parts in sorted(decomposition.items()))}
        tables = idna_tables.render(sources)
        compositions = tables.split("kCompositions[] = {")[1].split("};")[0]
        self.assertIn("{0x43, 0x327, 0xC7}", compositions)
        self.assertIn("{0xC7, 0x301, 0x1E08}", compositions)
        self.assertNotIn("0x212B", compositions)  # a singleton never composes
        self.assertNotIn("0x344", compositions)  # excluded


class SourceTest(unittest.TestCase):
    def test_a_source_with_another_sha256_is_refused_and_nothing_written(self):
        with scratch_folder("idna-source") as folder:
            tarball = folder / "icu.tar.gz"
            tarball.write_bytes(b"not ICU")
            err = io.StringIO()
            with contextlib.redirect_stderr(err):
                code = idna_tables.main(["--from", str(tarball), "--source", str(folder)])
            self.assertEqual(code, 1)
            self.assertIn(idna_tables.SHA256, err.getvalue())
            self.assertFalse((folder / "tools").exists())

    def test_a_copy_that_cannot_be_read_is_one_line(self):
        with scratch_folder("idna-source") as folder:
            err = io.StringIO()
            with contextlib.redirect_stderr(err):
                code = idna_tables.main(["--from", str(folder / "absent.tar.gz"), "--source", str(folder)])
            self.assertEqual((code, err.getvalue()), (1, f"scripts/make-idna-tables: cannot read "
                                                         f"{folder / 'absent.tar.gz'}: No such file or directory\n"))


RENDER = idna_tables.render
RENDERED: dict[tuple, str] = {}


def render_once(sources: dict[str, str]) -> str:
    """render(), which takes seconds over every code point, once a source."""
    key = tuple(sorted(sources.items()))
    if key not in RENDERED:
        RENDERED[key] = RENDER(sources)
    return RENDERED[key]


def fixture_sources() -> dict[str, str]:
    return {key: (FIXTURES / Path(member).name).read_text() for key, member in idna_tables.MEMBERS.items()}


def fixture_tarball() -> bytes:
    """The small source, packed where ICU's tarball holds each file."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz") as tar:
        for member in idna_tables.MEMBERS.values():
            data = (FIXTURES / Path(member).name).read_bytes()
            info = tarfile.TarInfo(member)
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
    return out.getvalue()


def enumerators(name: str) -> list[str]:
    """The names unicode_data.h gives an enum's values, in order: what the
    tables' numbers mean to the code that reads them."""
    body = re.search(r"enum class " + name + r" : uint8_t \{([^}]*)\}", HEADER.read_text()).group(1)
    return [e.strip() for e in body.split(",")]


class Tables:
    """tables.inc read back as unicode_data.cpp reads it: each struct's
    fields in the order it declares them, a code point's run the last whose
    first is not past it."""

    def __init__(self, text: str):
        self.text = text
        self.names = {name: enumerators(name) for name in ("Status", "Bidi", "Joining", "Category")}

    def rows(self, name: str) -> list[tuple[int, ...]]:
        body = self.text.split(f" {name}[] = {{\n")[1].split("\n};")[0]
        return [tuple(int(v, 0) for v in row.split(",")) for row in re.findall(r"\{([^{}]*)\}", body)]

    def pool(self, name: str) -> str:
        body = self.text.split(f" {name}[] =\n")[1].split(";\n")[0]
        return "".join(chr(int(h, 16)) for h in re.findall(r"\\U([0-9A-F]{8})", body))

    def run(self, name: str, c: int) -> tuple[int, ...]:
        rows = self.rows(name)
        return rows[bisect.bisect_right([row[0] for row in rows], c) - 1]

    def properties(self, c: int) -> tuple[int, str, str, str]:
        _, ccc, bidi, joining, category = self.run("kPropertyRuns", c)
        return ccc, self.names["Bidi"][bidi], self.names["Joining"][joining], self.names["Category"][category]

    def mapping(self, c: int) -> tuple[str, str]:
        _, offset, length, status = self.run("kIdnaRuns", c)
        return self.names["Status"][status], self.pool("kMappingPool")[offset:offset + length]

    def decompositions(self) -> dict[int, list[int]]:
        pool = self.pool("kDecompositionPool")
        return {c: [ord(p) for p in pool[offset:offset + length]] for c, offset, length in self.rows("kDecompositions")}


class RenderedTablesTest(unittest.TestCase):
    """What render() writes from the small source, read back."""

    @classmethod
    def setUpClass(cls):
        cls.tables = Tables(render_once(fixture_sources()))

    def test_each_code_point_has_its_combining_class_bidi_class_joining_type_and_category(self):
        expected = {
            0x21: (0, "kON", "kU", "kOther"),
            0x23: (0, "kET", "kU", "kOther"),
            0x2B: (0, "kES", "kU", "kOther"),
            0x2C: (0, "kCS", "kU", "kOther"),
            0x30: (0, "kEN", "kU", "kOther"),
            0x41: (0, "kL", "kU", "kOther"),
            0x42: (0, "kOther", "kU", "kUnassigned"),  # not in this UnicodeData.txt
            0x85: (0, "kOther", "kU", "kControl"),  # bidi B: none that RFC 5893 tells apart
            0x300: (0, "kOther", "kT", "kUnassigned"),  # its block's joining type alone
            0x301: (230, "kNSM", "kT", "kMark"),  # its block's joining type
            0x327: (202, "kNSM", "kT", "kMark"),
            0x5D0: (0, "kR", "kU", "kOther"),
            0x600: (0, "kOther", "kD", "kUnassigned"),
            0x627: (0, "kAL", "kR", "kOther"),
            0x628: (0, "kAL", "kD", "kOther"),
            0x660: (0, "kAN", "kU", "kOther"),
            0x903: (0, "kL", "kU", "kMark"),  # Mc
            0x94D: (9, "kNSM", "kT", "kMark"),
            0x200C: (0, "kBN", "kC", "kOther"),  # Cf
            0x20DD: (0, "kNSM", "kT", "kMark"),  # Me
            0xA872: (0, "kL", "kL", "kOther"),
            0xDA00: (0, "kL", "kU", "kOther"),  # Cs, inside a First..Last range
            0xE000: (0, "kL", "kU", "kPrivateUse"),
            0xF000: (0, "kL", "kU", "kPrivateUse"),
            0xF8FF: (0, "kL", "kU", "kPrivateUse"),
            0xF900: (0, "kOther", "kU", "kUnassigned"),
            0x10FFFF: (0, "kOther", "kU", "kUnassigned"),
        }
        self.assertEqual({c: self.tables.properties(c) for c in expected}, expected)

    def test_each_code_point_has_its_idna_status_and_mapping(self):
        sallallahou = "\u0635\u0644\u0649 \u0627\u0644\u0644\u0647 \u0639\u0644\u064A\u0647 \u0648\u0633\u0644\u0645"
        expected = {
            0x0: ("kValid", ""),
            0x41: ("kMapped", "a"),
            0x42: ("kValid", ""),
            0x85: ("kDisallowed", ""),
            0xA0: ("kMapped", " "),
            0xAD: ("kIgnored", ""),
            0xDF: ("kValid", ""),  # a deviation, valid when nontransitional
            0x378: ("kDisallowed", ""),
            0x2122: ("kMapped", "tm"),
            0x212B: ("kMapped", "\u00E5"),
            0xD800: ("kDisallowed", ""),
            0xDFFF: ("kDisallowed", ""),
            0xFDFA: ("kMapped", sallallahou),  # longer than a line of the pool
            0xFDFB: ("kValid", ""),
            0xFF21: ("kMapped", "a"),
            0xFFFD: ("kDisallowed", ""),
            0xFFFF: ("kDisallowed", ""),
            0x10000: ("kValid", ""),
            0x10FFFF: ("kValid", ""),
        }
        self.assertEqual({c: self.tables.mapping(c) for c in expected}, expected)

    def test_canonical_decompositions_are_written_in_full_and_primary_composites_as_pairs(self):
        self.assertEqual(self.tables.decompositions(),
                         {0xC5: [0x41, 0x30A], 0xC7: [0x43, 0x327], 0x344: [0x308, 0x301],
                          0x1E08: [0x43, 0x327, 0x301], 0x212B: [0x41, 0x30A]})
        self.assertEqual(self.tables.rows("kCompositions"),
                         [(0x41, 0x30A, 0xC5), (0x43, 0x327, 0xC7), (0xC7, 0x301, 0x1E08)])

    def test_rows_come_in_the_order_the_lookups_search_them(self):
        for name in ("kIdnaRuns", "kPropertyRuns"):
            firsts = [row[0] for row in self.tables.rows(name)]
            self.assertEqual(firsts[0], 0, name)
            self.assertEqual(firsts, sorted(set(firsts)), name)
        froms = [row[0] for row in self.tables.rows("kDecompositions")]
        self.assertEqual(froms, sorted(set(froms)))
        pairs = [row[:2] for row in self.tables.rows("kCompositions")]
        self.assertEqual(pairs, sorted(set(pairs)))


class StandInArchive:
    """Debian's archive on 127.0.0.1, holding `files` by path; anything else
    is not there (404)."""

    def __init__(self, files: dict[str, bytes]):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                data = files.get(self.path)
                self.send_response(200 if data is not None else 404)
                self.send_header("Content-Length", str(len(data or b"")))
                self.end_headers()
                self.wfile.write(data or b"")

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class RegenerateTest(unittest.TestCase):
    """The script on the small source packed as ICU packs it, its sha256
    taken as the pinned one."""

    def setUp(self):
        folder = test_folder(self, "idna-regenerate")
        self.checkout = folder / "checkout"
        self.tarball = folder / "icu.tar.gz"
        self.tarball.write_bytes(fixture_tarball())
        sha256 = mock.patch.object(idna_tables, "SHA256", hashlib.sha256(self.tarball.read_bytes()).hexdigest())
        sha256.start()
        self.addCleanup(sha256.stop)
        render = mock.patch.object(idna_tables, "render", render_once)
        render.start()
        self.addCleanup(render.stop)
        # The stand-in archive is on this machine, past any proxy.
        direct = mock.patch.dict(os.environ, {"no_proxy": "127.0.0.1,localhost", "NO_PROXY": "127.0.0.1,localhost"})
        direct.start()
        self.addCleanup(direct.stop)
        self.written = self.checkout / "tools" / "idna"

    def run_script(self, *args: str) -> tuple[int, str, str]:
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            code = idna_tables.main([*args, "--source", str(self.checkout)])
        return code, out.getvalue(), err.getvalue()

    def test_writes_the_tables_and_both_conformance_files(self):
        self.assertEqual(self.run_script("--from", str(self.tarball))[0], 0)
        self.assertEqual((self.written / "tables.inc").read_text(), render_once(fixture_sources()))
        for name in ("IdnaTestV2.txt", "NormalizationTest.txt"):
            self.assertEqual((self.written / name).read_bytes(), (FIXTURES / name).read_bytes(), name)

    def test_check_passes_what_the_script_wrote_and_writes_nothing(self):
        self.run_script("--from", str(self.tarball))
        before = {p: p.stat().st_mtime_ns for p in self.written.iterdir()}
        code, out, _ = self.run_script("--check", "--from", str(self.tarball))
        self.assertEqual(code, 0)
        self.assertIn("byte for byte", out)
        self.assertEqual({p: p.stat().st_mtime_ns for p in self.written.iterdir()}, before)

    def test_check_names_each_file_that_differs_and_shows_the_lines(self):
        self.run_script("--from", str(self.tarball))
        tables = (self.written / "tables.inc").read_text()
        row = re.search(r"\{0x301, 230, \d+, \d+, \d+\}", tables).group(0)
        changed = tables.replace(row, row.replace("230", "220"))
        (self.written / "tables.inc").write_text(changed)
        (self.written / "NormalizationTest.txt").unlink()
        code, _, err = self.run_script("--check", "--from", str(self.tarball))
        self.assertEqual(code, 1)
        self.assertIn("tools/idna/tables.inc differs", err)
        self.assertRegex(err, r"\n\s*-.*" + re.escape(row.replace("230", "220")))
        self.assertRegex(err, r"\n\s*\+.*" + re.escape(row))
        self.assertIn("tools/idna/NormalizationTest.txt is missing", err)
        self.assertNotIn("IdnaTestV2.txt", err)
        # Nothing is put right behind the reader's back.
        self.assertEqual((self.written / "tables.inc").read_text(), changed)
        self.assertFalse((self.written / "NormalizationTest.txt").exists())

    def test_check_counts_the_lines_that_differ_not_the_diffs_headers(self):
        # Lines that begin as the diff's own headers do are counted as lines.
        for committed, regenerated, counts in [(b"a\nb\nc\n", b"a\nB\nc\n", "1 lines out, 1 in"),
                                               (b"a\n", b"a\nb\nc\n", "0 lines out, 2 in"),
                                               (b"a\nb\nc\n", b"c\n", "2 lines out, 0 in"),
                                               (b"-- a\nb\n", b"++ a\nb\n", "1 lines out, 1 in")]:
            with self.subTest(committed=committed, regenerated=regenerated):
                said = idna_tables.difference("tools/idna/tables.inc", committed, regenerated)
                self.assertTrue(said.startswith(f"tools/idna/tables.inc differs from what its source gives ({counts}); "
                                                "the first differences:\n"), said)
        self.assertEqual(idna_tables.difference("tools/idna/tables.inc", b"a\r\nb\r\n", b"a\nb\n"),
                         "tools/idna/tables.inc differs from what its source gives only in its line ends")

    def test_check_shows_the_first_changed_lines_alone_and_counts_the_rest(self):
        name = "tools/idna/tables.inc"
        # Twenty changed lines, each between two that are not: no context is shown.
        committed = "".join(f"same {i}\nold {i}\n" for i in range(20)).encode()
        regenerated = "".join(f"same {i}\nnew {i}\n" for i in range(20)).encode()
        shown = [f"--- {name} (committed)", f"+++ {name} (regenerated)", "@@ -2 +2 @@", "-old 0", "+new 0",
                 "@@ -4 +4 @@", "-old 1", "+new 1", "@@ -6 +6 @@", "-old 2", "+new 2", "@@ -8 +8 @@"]
        self.assertEqual(idna_tables.difference(name, committed, regenerated).splitlines(),
                         [f"{name} differs from what its source gives (20 lines out, 20 in); the first differences:"]
                         + ["    " + line for line in shown] + ["    ... and 50 more lines of difference"])
        # Twelve lines of difference are all shown; a long line is cut at 200
        # characters, and bytes that are not UTF-8 are shown as such.
        said = idna_tables.difference(name, b"a\nb\nX\n" + b"c" * 300 + b"\n\xfed\n", b"A\nB\nX\nC\n\xff\xfeD\n")
        self.assertEqual(said.splitlines()[1:], ["    " + line for line in [
            f"--- {name} (committed)", f"+++ {name} (regenerated)", "@@ -1,2 +1,2 @@", "-a", "-b", "+A", "+B",
            "@@ -4,2 +4,2 @@", "-" + "c" * 199, "-\ufffdd", "+C", "+\ufffd\ufffdD"]])

    def test_a_source_the_archive_has_dropped_for_good_is_gone_as_one_it_never_had(self):
        class Gone(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(410)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Gone)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        with mock.patch.object(idna_tables, "MIRROR", f"http://127.0.0.1:{server.server_address[1]}"):
            code, out, _ = self.run_script("--check")
            self.assertEqual(code, 0)
            self.assertIn("is not there (HTTP 410)", out)
            self.assertIn("not compared", out)
            code, _, err = self.run_script()
        self.assertEqual(code, 1)
        self.assertTrue(err.startswith("scripts/make-idna-tables: "), err)
        self.assertIn("is not there (HTTP 410)", err)

    def test_check_of_a_source_with_another_sha256_fails(self):
        self.run_script("--from", str(self.tarball))
        self.tarball.write_bytes(self.tarball.read_bytes() + b"\0")
        code, _, err = self.run_script("--check", "--from", str(self.tarball))
        self.assertEqual(code, 1)
        self.assertIn("expected " + idna_tables.SHA256, err)

    def test_check_fetches_the_pinned_source_from_the_archive(self):
        self.run_script("--from", str(self.tarball))
        archive = StandInArchive({"/" + idna_tables.TARBALL: self.tarball.read_bytes()})
        self.addCleanup(archive.close)
        with mock.patch.object(idna_tables, "MIRROR", archive.url):
            (self.written / "IdnaTestV2.txt").write_text("changed by hand\n")
            code, _, err = self.run_script("--check")
        self.assertEqual(code, 1)
        self.assertIn("tools/idna/IdnaTestV2.txt differs", err)

    def test_check_steps_aside_when_the_archive_no_longer_holds_the_source(self):
        archive = StandInArchive({})
        self.addCleanup(archive.close)
        with socket.socket() as closed:
            closed.bind(("127.0.0.1", 0))
            unreachable = f"http://127.0.0.1:{closed.getsockname()[1]}"
        for mirror, why in ((archive.url, "is not there (HTTP 404)"), (unreachable, "could not fetch")):
            with self.subTest(why), mock.patch.object(idna_tables, "MIRROR", mirror):
                code, out, _ = self.run_script("--check")
                self.assertEqual(code, 0)
                self.assertIn(why, out)
                self.assertIn("not compared", out)
                self.assertFalse(self.checkout.exists())
                # Asked to write the tables, it fails and says why.
                code, _, err = self.run_script()
                self.assertEqual(code, 1)
                self.assertIn(why, err)
                self.assertFalse(self.checkout.exists())


if __name__ == "__main__":
    unittest.main()
