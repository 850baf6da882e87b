// Any two paths (the input split at its first NUL byte).
#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "path/windows_path.h"

namespace wp = path::windows;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string first = input.substr(0, nul);
  std::string second = nul == std::string::npos ? "" : input.substr(nul + 1);

  std::string cleaned = wp::clean(first);
  FUZZ_CHECK(wp::clean(cleaned) == cleaned);
  FUZZ_CHECK(cleaned.find('/') == std::string::npos);

  std::string joined = wp::join(first, second);
  FUZZ_CHECK(wp::clean(joined) == joined);

  std::string directory = wp::directory_of(first);
  FUZZ_CHECK(wp::clean(directory) == directory);

  std::string extended = wp::extended(first);
  FUZZ_CHECK(wp::extended(extended) == extended);
  return 0;
}
