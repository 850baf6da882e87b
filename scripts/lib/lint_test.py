#!/usr/bin/env python3
"""Checks lint.py on a small tree, without the build root: which files each
tool is given (shell by name and first line, only in scripts/ and .ci/;
Python by name and first line; new files that git does not ignore), and
what of a tool's output becomes a finding.

Usage: lint_test.py
"""

import contextlib
import io
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from unittest import mock

import lint

TREE = {
    "scripts/build": "#!/usr/bin/env bash\necho\n",
    "scripts/lib/python": "#!/bin/sh\nexec python3\n",
    "scripts/lib/common.sh": "# shellcheck shell=bash\n",
    "scripts/lib/tool.py": "import sys\n",
    "scripts/make-tables": "#!/usr/bin/env python3\nprint()\n",
    ".ci/run": "#!/bin/bash\n",
    ".circleci/run.sh": "",
    "scriptsold/run.sh": "",
    "docs/example.sh": "#!/bin/sh\n",
    "tests/suite.py": "",
    "tools/run": "#!/usr/bin/python3\n",
    "text/utf8.cpp": "",
    "text/utf8.h": "",
    "tools/idna/tables.inc": "",
    "build/generated.py": "",
    "tests/__pycache__/suite.py": "",
    ".git/hooks/pre-commit": "#!/bin/sh\n",
    "scripts/worktree/.git": "gitdir: elsewhere\n",  # a worktree's .git is a file
    "scripts/lib/build/kept.py": "",  # only the top's build/ is ignored
}


# What the root's tools say of their versions.
VERSIONS = ("Debian clang-format version 14.0.6\nShellCheck - shell script analysis tool\nversion: 0.9.0\n"
            "2.5.0 Python 3.11.2 on Linux\n")


class Tree(unittest.TestCase):
    """TREE in a folder of its own."""

    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.top = Path(scratch.name)
        for name, text in TREE.items():
            (self.top / name).parent.mkdir(parents=True, exist_ok=True)
            (self.top / name).write_text(text)
        (self.top / ".gitignore").write_text("# made by the build\n/build/\n__pycache__/\n")


class Files(Tree):
    def test_each_tool_gets_its_files_from_the_tree(self):
        files = lint.tree_files(self.top)
        self.assertEqual(files, sorted({*TREE, ".gitignore"} - {"build/generated.py", "tests/__pycache__/suite.py",
                                                                 ".git/hooks/pre-commit", "scripts/worktree/.git"}))
        self.assertEqual(lint.shell_files(self.top, files),
                         [".ci/run", "scripts/build", "scripts/lib/common.sh", "scripts/lib/python"])
        self.assertEqual(lint.python_files(self.top, files), ["scripts/lib/build/kept.py", "scripts/lib/tool.py",
                                                              "scripts/make-tables", "tests/suite.py", "tools/run"])
        self.assertEqual(lint.cpp_files(files), ["text/utf8.cpp", "text/utf8.h"])


class Findings(unittest.TestCase):
    def findings(self, status: int, said: str, files=("a.cpp", "scripts/x.sh", "y.py"),
                 versions: str = VERSIONS) -> list[str]:
        def in_root(argv):
            if argv[0] == "sh":
                return subprocess.CompletedProcess(argv, 0 if versions else 127, versions, "")
            return subprocess.CompletedProcess(argv, status, said, "")
        with mock.patch.object(lint, "in_root", side_effect=in_root) as run:
            found = lint.tool_findings(Path("."), list(files))
        runs = [call.args[0] for call in run.call_args_list][1:]
        expected = [("clang-format", "a.cpp"), ("shellcheck", "scripts/x.sh"), ("pyflakes3", "y.py")]
        self.assertEqual([(argv[0], argv[-1]) for argv in runs], [run for run in expected if run[1] in files])
        return found

    def test_tools_that_do_not_answer_judge_nothing(self):
        for versions in ("", "Debian clang-format version 14.0.6\n"):
            with mock.patch.object(lint, "in_root", return_value=subprocess.CompletedProcess([], 0, versions, "")) \
                    as run:
                found = lint.tool_findings(Path("."), ["y.py"])
            self.assertEqual(len(run.call_args_list), 1)
            self.assertEqual(len(found), 1)
            self.assertTrue(found[0].startswith("the build root's clang-format, shellcheck and pyflakes3 did not "
                                                "answer: "), found)

    def test_a_tool_with_no_file_of_its_kind_is_not_run(self):
        self.assertEqual(self.findings(1, "x.py:1: said\n", files=("y.py",)), ["x.py:1: said"])

    def test_what_becomes_a_finding(self):
        cases = [
            (0, "", []),
            (0, "note: nothing\n", []),
            (1, "a.cpp:3:1: error: code should be clang-formatted\n  int  x;\n  ^ found at a.cpp:3\n",
             ["a.cpp:3:1: error: code should be clang-formatted"] * 3),
            (1, "cannot open a.cpp\n", ["cannot open a.cpp"] * 3),
            (2, "", [f"{tool} failed with exit status 2 and said nothing"
                     for tool in ("clang-format", "shellcheck", "pyflakes")]),
        ]
        for status, said, found in cases:
            with self.subTest(said=said):
                self.assertEqual(self.findings(status, said), found)


class Main(Tree):
    def run_main(self, args: list[str], ensured: int = 0, said: str = "") -> tuple[int, str, str, list]:
        """main's status, stdout and stderr, and the buildroot commands it ran;
        each run in the root fails saying `said` (nothing: passes)."""
        def buildroot(args):
            if args[:2] == ["run", "sh"]:
                return subprocess.CompletedProcess(args, 0, VERSIONS, "")
            status = ensured if args == ["ensure"] else (1 if said else 0)
            return subprocess.CompletedProcess(args, status, said if args != ["ensure"] else "",
                                               "no mmdebstrap\n" if ensured else "")
        out, err = io.StringIO(), io.StringIO()
        with mock.patch.object(lint, "buildroot", side_effect=buildroot) as run, \
                contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            try:
                status = lint.main(args, self.top)
            except SystemExit as exit:
                status = exit.code
        return status, out.getvalue(), err.getvalue(), [call.args[0][:2] for call in run.call_args_list]

    def test_a_clean_tree_passes_after_each_check(self):
        status, out, err, runs = self.run_main([])
        self.assertEqual((status, out, err), (0, "", ""))
        self.assertEqual(runs, [["ensure"], ["run", "sh"], ["run", "clang-format"], ["run", "shellcheck"],
                                ["run", "pyflakes3"]])

    def test_each_finding_is_a_line_and_the_last_counts_them(self):
        (self.top / "text" / "README.md").write_text("May include: `text/`.\n")
        (self.top / "text" / "utf8.cpp").write_text('#include "tools/idna/tables.inc"\n')
        status, out, err, _ = self.run_main([], said="scripts/lib/common.sh:1:1: warning: x\n")
        self.assertEqual(status, 1)
        self.assertEqual(out.splitlines(), ['text/utf8.cpp:1: includes "tools/idna/tables.inc", which the rule in '
                                            "text/README.md:1 does not allow"]
                         + ["scripts/lib/common.sh:1:1: warning: x"] * 3)
        self.assertEqual(err, "lint.py: 4 finding(s) above\n")

    def test_a_rule_that_cannot_be_read_is_a_finding(self):
        (self.top / "text" / "README.md").write_text("May include: `txt/`.\n")
        status, out, _, _ = self.run_main([])
        self.assertEqual((status, out), (1, "text/README.md:1: `txt/` is named in the rule but is not in the tree\n"))

    def test_without_the_build_root_nothing_is_judged(self):
        status, out, err, runs = self.run_main([], ensured=1)
        self.assertEqual((status, out, runs), (1, "", [["ensure"]]))
        self.assertEqual(err, "no mmdebstrap\nlint.py: the build root, which holds the tools, could not be made "
                              "(see above)\n")

    def test_arguments_are_a_usage_error(self):
        self.assertEqual(self.run_main(["x"])[0], 2)
        # As a program too, before it looks for the build root.
        done = subprocess.run([sys.executable, lint.__file__, "x"], capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout), (2, ""), done.stderr)


if __name__ == "__main__":
    unittest.main()
