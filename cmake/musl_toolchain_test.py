#!/usr/bin/env python3
"""Checks the Linux launcher's toolchain (musl-x86_64.cmake) on small
programs built here with the launchers' flags and runtime: what builds comes
out static and runs, and what needs libstdc++'s library fails to build
instead of pulling it in.

Usage: musl_toolchain_test.py
"""

import subprocess
import textwrap
import unittest
from pathlib import Path

import static_binary
from support.scratch import test_folder

ROOT = Path(__file__).resolve().parents[1]
PROJECT = """\
cmake_minimum_required(VERSION 3.25)
project(probe CXX)
set(CMAKE_CXX_STANDARD 20)
include({root}/cmake/size.cmake)
add_executable(probe probe.cpp)
launcher_size_flags(probe)
launcher_trimmed_runtime(probe)
"""


class MuslToolchainTest(unittest.TestCase):
    def build(self, source: str) -> tuple[subprocess.CompletedProcess, Path]:
        """Configures and builds `source` alone with the toolchain; the
        build's output and the program's path."""
        tmp = test_folder(self, "musl")
        (tmp / "CMakeLists.txt").write_text(PROJECT.format(root=ROOT))
        (tmp / "probe.cpp").write_text(textwrap.dedent(source))
        configure = subprocess.run(["cmake", "-S", tmp, "-B", tmp / "build", "-G", "Ninja",
                                    "-DCMAKE_BUILD_TYPE=Release", f"--toolchain={ROOT}/cmake/musl-x86_64.cmake"],
                                   capture_output=True, text=True)
        self.assertEqual(configure.returncode, 0, configure.stdout + configure.stderr)
        built = subprocess.run(["cmake", "--build", tmp / "build"], capture_output=True, text=True)
        return built, tmp / "build" / "probe"

    def test_a_program_of_the_launchers_kind_is_static_and_runs(self):
        built, program = self.build("""\
            #include <cstdio>
            #include <string>
            #include <vector>
            int main(int count, char** words) {
              std::vector<std::string> seen{"musl"};
              for (int i = 1; i < count; ++i) seen.emplace_back(words[i]);
              std::printf("%zu %s %s\\n", seen.size(), seen.front().c_str(), seen.back().c_str());
            }
            """)
        self.assertEqual(built.returncode, 0, built.stdout)
        self.assertEqual(static_binary.faults(program.read_bytes()), [])
        ran = subprocess.run([program, "static", "pie"], capture_output=True, text=True, env={})
        self.assertEqual((ran.returncode, ran.stdout), (0, "3 musl pie\n"))

    def test_what_needs_libstdcxx_s_library_does_not_build(self):
        cases = [
            # Defined in the library only: the link fails, naming it.
            ("an exception type", "#include <stdexcept>\nint main() { return *std::runtime_error(\"x\").what(); }\n",
             "undefined reference to `std::runtime_error::runtime_error(char const*)'"),
            # Locales are configured for glibc: the headers refuse musl.
            ("a stream", "#include <sstream>\nint main() { std::ostringstream out; out << 1; }\n",
             "error: '_ISupper' was not declared in this scope"),
        ]
        for name, source, said in cases:
            with self.subTest(name):
                built, program = self.build(source)
                self.assertNotEqual(built.returncode, 0)
                self.assertIn(said, built.stdout.replace("\u2018", "'").replace("\u2019", "'"))
                self.assertFalse(program.exists())


if __name__ == "__main__":
    unittest.main()
