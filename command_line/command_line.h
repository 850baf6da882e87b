// Building a Windows command line that CommandLineToArgvW and the MSVC
// runtime split back into exactly the given arguments.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace command_line {

// The most UTF-16 units CreateProcessW takes, its closing NUL not counted.
inline constexpr std::size_t kMaxUnits = 32766;

// Whether Windows takes a command line of `units` UTF-16 units whole.
constexpr bool fits(std::size_t units) { return units <= kMaxUnits; }

// One argument after the program name, quoted only when it has to be.
std::string quote(std::string_view argument);

// The program path, always quoted (Windows paths hold no '"', and argv[0]
// is split by simpler rules), then each argument quoted.
std::string build(std::string_view program, std::span<const std::string> arguments);

}  // namespace command_line
