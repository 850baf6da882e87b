// Writes what the launcher's code fixes and the suites must know into a
// file of the build, one NAME=VALUE a line, so that the suites read it
// rather than copying it: COMMAND_LINE_MAX_UNITS, the most UTF-16 units
// CreateProcessW takes (command_line/command_line.h).
#include <cstdio>

#include "command_line/command_line.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: launcher_facts OUT.txt\n", stderr);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  std::fprintf(out, "COMMAND_LINE_MAX_UNITS=%zu\n", command_line::kMaxUnits);
  return std::fclose(out) == 0 ? 0 : 1;
}
