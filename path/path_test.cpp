#include "path/path.h"

#include <gtest/gtest.h>

namespace {

using path::Style;
using Strings = std::vector<std::string>;

TEST(Path, EachStyleKeepsItsOwnRules) {
  EXPECT_EQ(path::join("/opt/x/", "a/b", Style::posix), "/opt/x/a/b");
  EXPECT_EQ(path::join("C:\\x\\", "a/b", Style::windows), "C:\\x\\a\\b");
  EXPECT_EQ(path::directory_of("/opt/x/launcher", Style::posix), "/opt/x");
  EXPECT_EQ(path::directory_of("C:\\x\\launcher.exe", Style::windows), "C:\\x");
  // A bare name has no directory part.
  EXPECT_EQ(path::directory_of("launcher", Style::posix), "");
  const std::tuple<const char*, Style, bool> absolute[] = {
      {"/usr/bin", Style::posix, true},
      {"bin", Style::posix, false},
      {"", Style::posix, false},
      {"C:\\x", Style::posix, false},
      {"C:\\x", Style::windows, true},
      {"/usr/bin", Style::windows, false},
      {"\\\\s\\share", Style::windows, true},
      {"", Style::windows, false},
  };
  for (const auto& [text, style, expected] : absolute) {
    SCOPED_TRACE(text);
    EXPECT_EQ(path::is_absolute(text, style), expected);
  }
}

TEST(Path, OnPathSkipsEmptyAndRelativeFolders) {
  EXPECT_EQ(path::on_path("/usr/local/bin:/usr/bin/:/bin", "zenity", Style::posix),
            (Strings{"/usr/local/bin/zenity", "/usr/bin/zenity", "/bin/zenity"}));
  EXPECT_EQ(path::on_path(":bin:.:/usr/bin::~/bin:", "xdg-open", Style::posix),
            (Strings{"/usr/bin/xdg-open"}));
  EXPECT_EQ(path::on_path("", "xdg-open", Style::posix), Strings{});
  EXPECT_EQ(path::on_path("/", "sh", Style::posix), Strings{"/sh"});
  // Windows lists use ';', and a drive-relative or rooted-only folder depends
  // on the current drive.
  EXPECT_EQ(path::on_path("C:\\bin;;bin;C:tools;\\x;D:/y/;\\\\s\\share", "a.exe", Style::windows),
            (Strings{"C:\\bin\\a.exe", "D:\\y\\a.exe", "\\\\s\\share\\a.exe"}));
}

}  // namespace
