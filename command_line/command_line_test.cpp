#include "command_line/command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/windows_argv.h"
#include "text/utf16.h"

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

// CreateProcessW takes 32,767 UTF-16 units with the closing NUL. A browser's
// command line of exactly the rest is started; one unit more is not, whatever
// characters make up the length.
TEST(CommandLine, FitsUpToTheLongestLineWindowsTakes) {
  EXPECT_EQ(command_line::kMaxUnits, 32766u);
  struct Filler {
    const char* name;
    std::string piece;  // repeated in the program path
    std::size_t units;  // UTF-16 units of one piece
  };
  const Filler fillers[] = {
      {"ascii", "d", 1},
      {"polish letter, two bytes", "ż", 1},
      {"emoji, a surrogate pair", "😀", 2},
      {"undecodable byte", "\xFF", 1},
  };
  const std::string url = "https://game.example/?desktop=1&launcher=KT57";
  const std::vector<std::string> arguments = {"--app=" + url};
  const std::string tail = "\\msedge.exe";
  for (const Filler& filler : fillers) {
    SCOPED_TRACE(filler.name);
    const std::size_t fixed = command_line::build("C:\\" + tail, arguments).size();
    const std::size_t room = command_line::kMaxUnits - fixed;
    std::string folder;
    for (std::size_t i = 0; i < room / filler.units; ++i) folder += filler.piece;
    folder.append(room % filler.units, 'd');
    for (auto [extra, fits] : {std::pair{0u, true}, std::pair{1u, false}}) {
      SCOPED_TRACE(extra);
      std::string line =
          command_line::build("C:\\" + folder + std::string(extra, 'd') + tail, arguments);
      // Counted as the conversion that CreateProcessW is handed counts it.
      const std::size_t units = text::utf16::from_utf8(line)->size();
      ASSERT_EQ(units, command_line::kMaxUnits + extra);
      EXPECT_EQ(command_line::fits(units), fits);
    }
  }
}

}  // namespace
