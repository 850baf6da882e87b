#!/usr/bin/env python3
"""Checks how idna_tables.py reads Unicode's data on small files written
here in the forms ICU's source holds them: the IDNA table's statuses, its
gaps, inherited joining types, decompositions and compositions, and that
a source with another sha256 writes nothing.

Usage: idna_tables_test.py
"""

import contextlib
import io
import tempfile
import unittest
from pathlib import Path

import idna_tables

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
        with tempfile.TemporaryDirectory() as folder:
            tarball = Path(folder) / "icu.tar.gz"
            tarball.write_bytes(b"not ICU")
            err = io.StringIO()
            with contextlib.redirect_stderr(err):
                code = idna_tables.main(["--from", str(tarball), "--source", folder])
            self.assertEqual(code, 1)
            self.assertIn(idna_tables.SHA256, err.getvalue())
            self.assertFalse((Path(folder) / "tools").exists())


if __name__ == "__main__":
    unittest.main()
