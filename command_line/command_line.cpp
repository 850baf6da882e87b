#include "command_line/command_line.h"

namespace command_line {

std::string quote(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless they precede a quote: then each one is
    // doubled, and the quote itself escaped.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote follows, so trailing backslashes double too.
  out.append(2 * backslashes, '\\');
  out += '"';
  return out;
}

std::string build(std::string_view program, std::span<const std::string> arguments) {
  std::string line = "\"";
  line += program;
  line += '"';
  for (const std::string& argument : arguments) {
    line += ' ';
    line += quote(argument);
  }
  return line;
}

}  // namespace command_line
