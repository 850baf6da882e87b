#include "command_line/command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/windows_argv.h"

namespace {

using testing_support::split_like_windows;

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
    EXPECT_EQ(command_line::quote(argument), expected);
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
    std::string line = command_line::build(program, args);
    SCOPED_TRACE(line);
    std::vector<std::string> expected{program};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(split_like_windows(line), expected);
  }
}

}  // namespace
