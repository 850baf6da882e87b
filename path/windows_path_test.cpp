#include "path/windows_path.h"

#include <gtest/gtest.h>

namespace {

namespace wp = path::windows;

TEST(WindowsPath, Clean) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Program Files\\", "C:\\Program Files"},
      {"C:/Program Files//Google/./Chrome", "C:\\Program Files\\Google\\Chrome"},
      {"C:\\a\\..\\b", "C:\\b"},
      {"C:\\..\\a", "C:\\a"},
      {"C:\\", "C:\\"},
      {"C:", "C:"},
      {"C:a\\.\\b", "C:a\\b"},
      {"\\a\\\\b\\", "\\a\\b"},
      {"a\\..\\..\\b", "..\\b"},
      {"..\\..\\x", "..\\..\\x"},
      {".", "."},
      {"\\\\server\\share\\dir\\\\x", "\\\\server\\share\\dir\\x"},
      {"\\\\server\\share\\..", "\\\\server\\share\\"},
      {"//server/share/x", "\\\\server\\share\\x"},
      {"\\\\?\\C:\\Gry\\.\\x\\", "\\\\?\\C:\\Gry\\x"},
      {"\\\\?\\UNC\\server\\share\\x", "\\\\?\\UNC\\server\\share\\x"},
      {"\\\\.\\pipe\\name", "\\\\.\\pipe\\name"},
      {"\\\\server", "\\\\server\\"},  // no share: no empty element either
      {"\\\\?", "\\\\?\\"},
      {"///?/x", "\\\\\\?\\x"},  // not the \\?\ prefix
      {"\\\\?\\\\UNC\\s\\x", "\\\\?\\UNC\\s\\x\\"},
      {"\\\\.\\C:.n", "\\\\.\\C:.n\\"},  // a device name, not a drive
      {"\\\\.\\.\\x", "\\\\.\\.\\x"},
      {"\\\\?\\UNC", "\\\\?\\UNC\\\\"},  // UNC with an empty server name
      {".\\C:x\\y", ".\\C:x\\y"},        // a file named "C:x", not drive C:
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(wp::clean(path), expected);
    EXPECT_EQ(wp::clean(wp::clean(path)), expected);
  }
}

TEST(WindowsPath, JoinLeavesNoTraceOfHowTheFolderWasWritten) {
  const char* relative = "Microsoft/Edge/Application/msedge.exe";
  const char* expected = "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";
  for (const char* folder :
       {"C:\\Program Files (x86)", "C:\\Program Files (x86)\\", "C:\\Program Files (x86)\\\\",
        "C:\\.\\Program Files (x86)", "C:/Program Files (x86)/"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(wp::join(folder, relative), expected);
  }
  EXPECT_EQ(wp::join("C:\\", "server_address.txt"), "C:\\server_address.txt");
}

TEST(WindowsPath, DirectoryOf) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Gry\\Zażółć gęślą\\launcher.exe", "C:\\Gry\\Zażółć gęślą"},
      {"C:\\launcher.exe", "C:\\"},
      {"\\\\server\\share\\launcher.exe", "\\\\server\\share\\"},
      {"\\\\?\\C:\\a\\launcher.exe", "\\\\?\\C:\\a"},
      {"launcher.exe", "."},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(wp::directory_of(path), expected);
  }
}

TEST(WindowsPath, ExtendedFormForWin32Calls) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Gry\\.\\server_address.txt", "\\\\?\\C:\\Gry\\server_address.txt"},
      {"c:/gry/x", "\\\\?\\c:\\gry\\x"},
      {"\\\\server\\share\\x", "\\\\?\\UNC\\server\\share\\x"},
      {"\\\\?\\C:\\x", "\\\\?\\C:\\x"},
      {"relative\\x", "relative\\x"},
      {"C:relative", "C:relative"},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(wp::extended(path), expected);
  }
}

TEST(WindowsPath, IsAbsolute) {
  const std::pair<const char*, bool> cases[] = {
      {"C:\\", true},
      {"c:/Program Files", true},
      {"\\\\server\\share", true},
      {"\\\\?\\C:\\x", true},
      {"C:", false},
      {"C:x", false},
      {"\\x", false},
      {"/x", false},
      {"x\\y", false},
      {".", false},
      {"", false},
      {"\\\\", false},
      {"\\\\\\x", false},
  };
  for (const auto& [path, absolute] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(path::windows::is_absolute(path), absolute);
  }
}

}  // namespace
