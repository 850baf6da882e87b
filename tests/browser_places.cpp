// Writes the places where each launcher looks for a browser
// (browsers/places.h) into a file of the build, so that the suites and the
// benchmark read them rather than copying them. One place a line,
// tab-separated, the system first, in the launcher's order:
// "SYSTEM on_path NAME", "SYSTEM fixed PATH" or
// "SYSTEM under_variable PATH VARIABLE", SYSTEM being windows or linux.
#include <cstdio>
#include <span>

#include "browsers/places.h"

namespace {

const char* kind_name(browsers::Place::Kind kind) {
  switch (kind) {
    case browsers::Place::Kind::on_path:
      return "on_path";
    case browsers::Place::Kind::fixed:
      return "fixed";
    case browsers::Place::Kind::under_variable:
      return "under_variable";
  }
  return "";
}

void write(std::FILE* out, const char* system, std::span<const browsers::Place> places) {
  for (const browsers::Place& place : places) {
    std::fprintf(out, "%s\t%s\t%.*s", system, kind_name(place.kind),
                 static_cast<int>(place.path.size()), place.path.data());
    if (!place.variable.empty())
      std::fprintf(out, "\t%.*s", static_cast<int>(place.variable.size()), place.variable.data());
    std::fputc('\n', out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: browser_places OUT.txt\n", stderr);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  write(out, "windows", browsers::places<base::Os::windows>());
  write(out, "linux", browsers::places<base::Os::linux>());
  return std::fclose(out) == 0 ? 0 : 1;
}
