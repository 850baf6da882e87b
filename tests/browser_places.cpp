// Writes the places where the Linux launcher looks for a browser
// (browsers/places.h) into a file of the build, so that the browser suite
// reads them rather than copying them. One place a line, tab-separated:
// "on_path NAME", "fixed PATH" or "under_variable PATH VARIABLE".
#include <cstdio>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: browser_places OUT.txt\n", stderr);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  for (const browsers::Place& place : browsers::places<base::Os::linux>()) {
    std::fprintf(out, "%s\t%.*s", kind_name(place.kind), static_cast<int>(place.path.size()),
                 place.path.data());
    if (!place.variable.empty())
      std::fprintf(out, "\t%.*s", static_cast<int>(place.variable.size()), place.variable.data());
    std::fputc('\n', out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
