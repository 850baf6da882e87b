#!/usr/bin/env python3
"""Checks include_rules.py on small trees: how a README's "may include:"
sentences are read, which rule holds for a file (its folder's, a subject's,
the tests' for a unit test beside its code, the parent's for a folder with
no README), and that a finding names the file and the line.

Usage: include_rules_test.py
"""

import tempfile
import unittest
from pathlib import Path

import include_rules

# One small tree: a layered product with a nested system side, a folder
# that follows its parent's README, and the tests' rule.
TREE = {
    "base/README.md": "# base/\n\nMay include: the C++ standard library only.\n",
    "base/result.h": "",
    "base/identity.h.in": "",
    "text/README.md": "# text/\n\nWhat text is.\n\nMay include: `base/` and\n`base/identity.h`.\n",
    "text/utf8.h": '#include "base/result.h"\n',
    "url/README.md": "May include: `text/utf8.h`, for the one\nfile.\n",
    "url/url.h": '#include "text/utf8.h"\n',
    # A folder below with a README of its own: its rule, not its parent's.
    "url/inner/README.md": "May include: `url/`.\n",
    "url/inner/deep.h": '#include "url/url.h"\n',
    "platform/README.md": ("Intro.\n\n`system.h` may include: `base/`. `win32/` and `posix/` may\n"
                           "include: `platform/system.h` and `text/`, never each other.\n"),
    "platform/system.h": '#include "base/result.h"\n',
    "platform/win32/process.h": '#include "platform/system.h"\n#include "platform/win32/win32.h"\n',
    "platform/win32/win32.h": "",
    "platform/posix/file.h": '#include "text/utf8.h"\n',
    "platform/posix/deep/more.h": '#include "platform/posix/file.h"\n',
    "launcher/README.md": ("May include: `url/` and `platform/system.h`. `main_windows.cpp` may also\n"
                           "include: `platform/win32/`.\n"),
    "launcher/main_windows.cpp": '#include "url/url.h"\n#include "platform/win32/process.h"\n',
    "launcher/sequence.h": '#include "platform/system.h"\n',
    "launcher/sub/part.h": '#include "launcher/sequence.h"\n',
    "launcher/sequence_test.cpp": '#include "launcher/sequence.h"\n#include "tests/fake.h"\n',
    "tests/README.md": "May include: anything it tests (`launcher/`, `platform/`).\n",
    "tests/fake.h": '#include "platform/system.h"\n',
    "tests/helpers/probe.cpp": '#include "platform/win32/win32.h"\n',
    "runtime.cpp": "",
}


def check(changes: dict[str, str | None]) -> list[str]:
    """The findings on TREE with `changes` (None removes a file)."""
    tree = {**TREE, **changes}
    with tempfile.TemporaryDirectory() as scratch:
        top = Path(scratch)
        for name, text in tree.items():
            if text is not None:
                (top / name).parent.mkdir(parents=True, exist_ok=True)
                (top / name).write_text(text)
        return include_rules.check(top, [name for name, text in tree.items() if text is not None])


class Reading(unittest.TestCase):
    def test_sentences(self):
        cases = [
            # text, (subjects, also, allowed, line) of each rule
            ("May include: `text/`, `base/`.", [([], False, ["text/", "base/"], 1)]),
            ("May include: the C++ standard library only, nothing of ours.", [([], False, [], 1)]),
            ("Intro.\n\nMay include: `base/identity.h`, for\nthe argument, and `x/y.h`.\n\nMust not hold: `z/`.",
             [([], False, ["base/identity.h", "x/y.h"], 3)]),
            ("`a/` and `b.cpp` may also include:\n`c/`. `d/` may include: `e/` only.",
             [(["f/a/", "f/b.cpp"], True, ["c/"], 1), (["f/d/"], False, ["e/"], 2)]),
            ("Nothing in the product includes `tests/`.", []),
            ("May include anything it tests.", []),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                rules = include_rules.parse("f/README.md", text)
                self.assertEqual([(r.subjects, r.also, r.allowed, r.line) for r in rules], expected)
                self.assertTrue(all(r.folder == "f/" for r in rules))


class Checking(unittest.TestCase):
    def test_the_tree_as_it_is_holds(self):
        self.assertEqual(check({}), [])

    def test_broken_rules_are_named_by_file_and_line(self):
        cases = [
            # what changes, the finding's start and the README named
            ({"url/url.h": '#include "text/utf8.h"\n\n#include "base/result.h"\n'},
             'url/url.h:3: includes "base/result.h"', "url/README.md:1"),
            ({"platform/posix/file.h": '#include "platform/win32/win32.h"\n'},
             "platform/posix/file.h:1:", "platform/README.md:4"),
            ({"platform/system.h": '#include "platform/posix/file.h"\n'},
             "platform/system.h:1:", "platform/README.md:3"),
            ({"platform/posix/deep/more.h": '#include "launcher/sequence.h"\n'},
             "platform/posix/deep/more.h:1:", "platform/README.md:4"),
            ({"launcher/sequence.h": '#include "platform/win32/win32.h"\n'},
             "launcher/sequence.h:1:", "launcher/README.md:1"),
            ({"launcher/sub/part.h": '#include "tests/fake.h"\n'}, "launcher/sub/part.h:1:", "launcher/README.md:1"),
            ({"base/result.h": '#include "text/utf8.h"\n'}, "base/result.h:1:", "base/README.md:3"),
            ({"tests/helpers/probe.cpp": '#include "url/url.h"\n'}, "tests/helpers/probe.cpp:1:", "tests/README.md:1"),
            ({"launcher/sequence_test.cpp": '#include "url/url.h"\n'},
             "launcher/sequence_test.cpp:1:", "tests/README.md:1"),
            ({"runtime.cpp": '#include "base/result.h"\n'}, "runtime.cpp:1: no README above it", None),
            # The parent's own folder stops at a folder with a rule of its own.
            ({"url/url.h": '#include "url/inner/deep.h"\n'}, "url/url.h:1:", "url/README.md:1"),
            # Resources and included fragments are held to the rule too.
            ({"launcher/launcher.rc": '#include "tests/fake.h"\n'}, "launcher/launcher.rc:1:", "launcher/README.md:1"),
            ({"launcher/table.inc": '#include "tests/fake.h"\n'}, "launcher/table.inc:1:", "launcher/README.md:1"),
        ]
        for change, start, readme in cases:
            with self.subTest(change=change):
                found = check(change)
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith(start), found)
                if readme:
                    self.assertIn(f"the rule in {readme} ", found[0])

    def test_what_the_rules_allow(self):
        allowed = {
            # a file named alone, a generated file, its own folder and below
            "url/url.h": '#include "text/utf8.h"\n#include "url/other.h"\n',
            "text/utf8.h": '#include "base/identity.h"\n',
            "launcher/sub/part.h": '#include "launcher/sequence.h"\n#include "launcher/sub/x.h"\n',
            # a name without a folder is beside the file, made by the build
            "platform/win32/win32.h": '#include "generated.inc"\n',
            # a subject's own folder and what 'also' adds to the folder's rule
            "platform/posix/deep/more.h": '#include "platform/posix/file.h"\n#include "text/utf8.h"\n',
            "launcher/main_windows.cpp": '#include "platform/system.h"\n#include "platform/win32/win32.h"\n',
        }
        self.assertEqual(check(allowed), [])

    def test_a_subject_rule_without_also_stands_alone(self):
        found = check({"platform/posix/file.h": '#include "base/result.h"\n'})
        self.assertEqual(len(found), 1, found)

    def test_a_rule_naming_what_is_not_there_is_refused(self):
        cases = [
            {"url/README.md": "May include: `text/utf.h`.\n"},
            {"url/README.md": "May include: `txt/`.\n"},
            {"platform/README.md": "`win64/` may include: `base/`.\n"},
            {"launcher/README.md": "May include: `url/`. Also `x` may also include: `url/`.\n"},
            {"launcher/README.md": "May also include: `url/`.\n"},
        ]
        for change in cases:
            with self.subTest(change=change):
                with self.assertRaisesRegex(include_rules.RuleError, r"^\w+/README\.md:1: "):
                    check(change)


if __name__ == "__main__":
    unittest.main()
