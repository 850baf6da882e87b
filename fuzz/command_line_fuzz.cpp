// Any arguments (the input split at NUL bytes, which no command line can
// carry) must come back unchanged from the Windows command-line parser.
#include <cstdint>
#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "fuzz/check.h"
#include "tests/windows_argv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments;
  size_t start = 0;
  for (size_t end; (end = input.find('\0', start)) != std::string::npos; start = end + 1) {
    arguments.push_back(input.substr(start, end - start));
  }
  arguments.push_back(input.substr(start));

  const std::string program = "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
  std::vector<std::string> expected{program};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  FUZZ_CHECK(testing_support::split_like_windows(command_line::build(program, arguments)) ==
             expected);
  return 0;
}
