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

// The edges, run in both styles: each row holds one input written the way
// each system writes it, and what each style gives. Where the launcher relies
// on them (an executable's folder, and the file beside it) the two agree.
TEST(Path, EdgesInBothStyles) {
  struct Side {
    Style style;
    const char* path;       // an executable's path, in this style
    const char* directory;  // directory_of(path)
    const char* beside;     // join(directory_of(path), "a")
  };
  struct Case {
    const char* name;
    Side posix, windows;
  };
  const Case cases[] = {
      {"an executable in the root",
       {Style::posix, "/launcher", "/", "/a"},
       {Style::windows, "C:\\launcher.exe", "C:\\", "C:\\a"}},
      {"an executable on a share's root",
       {Style::posix, "//launcher", "/", "/a"},
       {Style::windows, "\\\\s\\share\\launcher.exe", "\\\\s\\share\\", "\\\\s\\share\\a"}},
      {"the root itself",
       {Style::posix, "/", "/", "/a"},
       {Style::windows, "C:\\", "C:\\", "C:\\a"}},
      {"a bare name: the current folder",
       {Style::posix, "launcher", ".", "./a"},
       {Style::windows, "launcher.exe", ".", "a"}},
      {"the empty path: the current folder",
       {Style::posix, "", ".", "./a"},
       {Style::windows, "", ".", "a"}},
      {"a separator at the end",
       {Style::posix, "/opt/x/", "/opt", "/opt/a"},
       {Style::windows, "C:\\x\\", "C:\\", "C:\\a"}},
  };
  for (const Case& c : cases) {
    for (const Side& side : {c.posix, c.windows}) {
      SCOPED_TRACE(std::string(c.name) + (side.style == Style::posix ? " (posix)" : " (windows)"));
      std::string directory = path::directory_of(side.path, side.style);
      EXPECT_EQ(directory, side.directory);
      EXPECT_EQ(path::join(directory, "a", side.style), side.beside);
    }
  }
  // An empty folder is no folder: both styles give the relative part alone.
  for (Style style : {Style::posix, Style::windows}) {
    EXPECT_EQ(path::join("", "a", style), "a");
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
