#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An independent reading of how CommandLineToArgvW splits a command line:
// argv[0] ends at the closing quote (or white space) with no escapes; after
// it, 2n backslashes and a quote give n backslashes and toggle quoting,
// 2n+1 backslashes and a quote give n backslashes and a literal quote, and
// backslashes before anything else are literal.
std::vector<std::string> split_like_windows(const std::string& line) {
  std::vector<std::string> args;
  size_t i = 0;
  std::string program;
  if (i < line.size() && line[i] == '"') {
    for (++i; i < line.size() && line[i] != '"'; ++i) program += line[i];
    ++i;
  } else {
    for (; i < line.size() && line[i] != ' ' && line[i] != '\t'; ++i) program += line[i];
  }
  args.push_back(program);
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2) {
          arg += '"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';  // "" inside quotes is a literal quote
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(backslashes, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

TEST(CommandLine, QuotesOnlyWhenNeeded) {
  const std::pair<std::string, std::string> cases[] = {
      {"--app=http://h/?a=1&b=2", "--app=http://h/?a=1&b=2"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"a\tb", "\"a\tb\""},
      {"a\nb", "\"a\nb\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"a\\b", "a\\b"},
      {"a b\\", "\"a b\\\\\""},
      {"a\\\\ b", "\"a\\\\ b\""},
  };
  for (const auto& [argument, expected] : cases) {
    SCOPED_TRACE(argument);
    EXPECT_EQ(platform::command_line::quote(argument), expected);
  }
}

TEST(CommandLine, WindowsSplitsItBackIntoTheSameArguments) {
  const std::vector<std::string> arguments[] = {
      {"--app=https://game.example/?desktop=1&launcher=KT57"},
      {"--app=http://h/\"quoted\" & more"},
      {"", "a b", "\t", "x\\", "x\\\\", "\\\"", "\"", "\"\"", "a\\\\\"b c\\"},
      {"zażółć gęślą", "ends with space ", " starts with space"},
      {"unbalanced \" quote", "trailing \\\\\\"},
  };
  const std::string program = "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";
  for (const auto& args : arguments) {
    std::string line = platform::command_line::build(program, args);
    SCOPED_TRACE(line);
    std::vector<std::string> expected{program};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(split_like_windows(line), expected);
  }
}

}  // namespace
